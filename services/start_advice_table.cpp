// The causes of a failed start that the advice recognises, with the exact
// words Apache 2.4, MariaDB and MySQL print for them (on Windows and
// elsewhere), most specific first.
#include "services/start_advice_table.h"

namespace qx {

namespace {

// What Windows' loader leaves as the exit code of a program it could not
// start: a DLL missing, one of the wrong architecture, one of the wrong version.
constexpr int kStatusDllNotFound = static_cast<int>(0xC0000135u);
// Written as unsigned and cast because the value lies above the largest 32-bit int: 0xC000007B
// becomes -1073741701. MatchKnownCause compares exit codes as int, so the constants must have the
// same signed form as the code it is given, or they would not describe the same number at a glance
// in a trace.
constexpr int kStatusInvalidImageFormat = static_cast<int>(0xC000007Bu);
// The loader gives up before the program's own code runs, so the server may have printed no line
// that a sign could match, and the exit code is then what tells the cause. The web server's
// runtime row is the one that lists these three codes; a database program that ends with one of
// them is recognised by its lines alone.
constexpr int kStatusEntryPointNotFound = static_cast<int>(0xC0000139u);

constexpr KnownCause kCauses[] = {
    // ---- the database server ----
    {Server::kDatabase,
     "message/adviceDbInUse",
     "建议：另一个数据库服务器进程正在使用这些数据文件。请先结束它（在任务管理器中结束其他 "
     "mysqld.exe，或停止运行它的服务），然后再启动。",
     {{{{"can't lock aria control file"}},
       {{"could not get an exclusive lock", "aria control file"}},
       {{"unable to lock", "ibdata1"}},
       {{"another mysqld process using the same innodb data"}}}}},
    // Damage, each row naming the repair step that mends it. The system
    // tables come before the Aria row: their crash is also a crashed table.
    {Server::kDatabase,
     "message/adviceDbSystemTablesCrashed",
     "建议：mysql 系统表 %s 已损坏。请用“工具”菜单中的“修复数据库…”（或 qxctl "
     "db-repair）修复：它先把数据文件夹完整复制一份，再修复损坏的系统表。",
     {{{{"marked as crashed", "for './mysql/"}, {{{"for '", "'"}}}},
       {{"marked as crashed", "for '.\\mysql\\"}, {{{"for '", "'"}}}},
       {{"table './mysql/", "is marked as crashed"}, {{{"table '", "'"}}}},
       {{"table '.\\mysql\\", "is marked as crashed"}, {{{"table '", "'"}}}}}},
     {},
     RepairStep::kSystemTables},
    {Server::kDatabase,
     "message/adviceDbDamaged",
     "建议：数据表或日志文件已损坏，需要恢复。请用“工具”菜单中的“修复数据库…”（或 qxctl "
     "db-repair）修复：它先把数据文件夹完整复制一份，再用 aria_chk 修复 Aria "
     "表，并把损坏的 Aria 日志移到副本中。",
     {{{{"when trying to use aria control file"}},
       {{"aria recovery failed"}},
       {{"aria engine: log initialization failed"}},
       {{"aria_chk"}},
       {{"is marked as crashed"}},
       {{"was marked as crashed"}}}},
     {},
     RepairStep::kAria},
    {Server::kDatabase,
     "message/adviceDbTcLog",
     "建议：事务协调日志 tc.log 已损坏。请用“工具”菜单中的“修复数据库…”（或 qxctl "
     "db-repair）修复：它先把数据文件夹完整复制一份，再把 tc.log 移到副本中并回滚未完成的事务。",
     {{{{"bad magic header in tc log"}}, {{"can't init tc log"}}}},
     {},
     RepairStep::kTcLog},
    {Server::kDatabase,
     "message/adviceDbInnodbDamaged",
     "建议：InnoDB 的数据或日志文件已损坏，需要抢救数据。请用“工具”菜单中的“修复数据库…”（或 "
     "qxctl db-repair）：它先把数据文件夹完整复制一份，再以恢复模式启动并导出全部数据库；之后用 "
     "qxctl db-restore 把导出的数据导入新的数据文件夹。",
     {{{{"innodb:", "corrupt"}},
       {{"invalid log header checksum"}},
       {{"innodb:", "wrong space id"}},
       {{"innodb:", "is in the future"}},
       {{"innodb:", "no valid checkpoint"}},
       {{"innodb_force_recovery", "corrupt"}}}},
     {},
     RepairStep::kInnodb},
    {Server::kDatabase,
     "message/adviceDbUnknownOption",
     "建议：数据库服务器不认识 my.ini 中的选项 %s，或它的值无效。请在 my.ini "
     "的模板中改正或删除它，然后再启动。",
     {{{{"unknown variable '"}, {{{"unknown variable '", "'"}}}},
       {{"unknown option '"}, {{{"unknown option '", "'"}}}},
       {{"error while setting value '", "' to '"}, {{{"' to '", "'"}}}},
       {{"ambiguous option '"}, {{{"ambiguous option '", "'"}}}}}}},
    {Server::kDatabase,
     "message/adviceDbPortInUse",
     "建议：数据库服务器的端口已被其他程序占用。请结束占用它的程序，或在端口设置中换一个端口（也可"
     "打开自动更换端口），然后再启动。",
     {{{{"can't start server: bind on tcp/ip port"}},
       {{"do you already have another", "server running on port"}}}}},
    {Server::kDatabase,
     "message/adviceDbNotWritable",
     "建议：数据库服务器无法写入它的数据文件夹。请确认该文件夹没有设为只读、磁盘未满，且运行服务的"
     "账户有写入权限，然后再启动。",
     {{{{"can't create/write to file"}},
       {{"does not have the access rights to the directory"}},
       {{"innodb: operating system error number 5 "}},
       {{"innodb: operating system error number 13 "}},
       {{"can't create test file"}}}}},
    {Server::kDatabase,
     "message/adviceDbSystemTables",
     "建议：mysql 系统表缺失或需要升级。从旧版本升级来的数据请运行 mysql_upgrade（MariaDB 为 "
     "mariadb-upgrade）；系统表丢失时请从备份恢复数据文件夹，然后再启动。",
     {{{{"table 'mysql.", "doesn't exist"}},
       {{"can't open and lock privilege tables"}},
       {{"column count of mysql.", "is wrong"}},
       {{"incorrect definition of table mysql."}},
       {{"please run mysql_upgrade"}},
       {{"please use mariadb-upgrade"}},
       {{"please use mysql_upgrade"}}}}},
    {Server::kDatabase,
     "message/adviceDbBufferPool",
     "建议：my.ini 中的 innodb_buffer_pool_size 超出了本机可用的内存。请在 my.ini "
     "的模板中把它调小（例如 128M），然后再启动。",
     {{{{"cannot allocate memory for the buffer pool"}},
       {{"cannot map innodb_buffer_pool_size"}},
       {{"innodb", "mmap(", "failed; errno 12"}}}}},
    {Server::kDatabase,
     "message/adviceDbPlugin",
     "建议：my.ini 中要加载的插件无法载入。请检查 plugin-load 或 plugin-load-add "
     "选项中的文件名，或删除该选项，然后再启动。",
     {{{{"can't open shared library '"}},
       {{"couldn't load plugin"}},
       {{"can't find symbol '", "in library"}}}}},

    // ---- the web server ----
    {Server::kWeb,
     "message/adviceWebRuntimeMissing",
     "建议：缺少 Web 服务器或其模块所需的运行库。请安装 Visual C++ 运行库（runner 文件夹中的 "
     "vc_redist.x64.exe 或 vc_redist.x86.exe），然后再启动。",
     {{{{"error while loading shared libraries"}},
       {{"cannot load ", "into server", "the specified procedure could not be found"}},
       {{"vcruntime140"}},
       {{"msvcp140"}}}},
     {kStatusDllNotFound, kStatusInvalidImageFormat, kStatusEntryPointNotFound}},
    {Server::kWeb,
     "message/adviceWebModuleMissing",
     "建议：httpd.conf 要加载的模块 %s 无法载入。请确认该文件存在；文件存在时请安装它所需的运行库"
     "（Visual C++ 运行库），然后再启动。",
     {{{{"cannot load ", " into server"}, {{{"cannot load ", " into server"}}}}}}},
    {Server::kWeb,
     "message/adviceWebServerRoot",
     "建议：httpd.conf 中 ServerRoot 指向的文件夹不存在。请确认程序文件夹中的 apache "
     "文件夹完整，且程序文件夹没有被移动或改名，然后再启动。",
     {{{{"serverroot must be a valid directory"}}}}},
    {Server::kWeb,
     "message/adviceWebDocumentRoot",
     "建议：httpd.conf 中 DocumentRoot 指向的文件夹 %s 不存在或无法读取。请恢复该文件夹"
     "（例如 htdocs），然后再启动。",
     {{{{"documentroot '", "is not a directory"}, {{{"documentroot '", "'"}}}},
       {{"documentroot [", "does not exist"}, {{{"documentroot [", "]"}}}},
       {{"documentroot must be a directory"}}}}},
    // Before the log folder: a failed bind ends in "Unable to open logs" too.
    {Server::kWeb,
     "message/adviceWebPortInUse",
     "建议：Web 服务器无法监听 %s，该端口已被其他程序占用。请结束占用它的程序，或在端口设置中换一个"
     "端口，然后再启动。",
     {{{{"could not bind to address "}, {{{"could not bind to address ", ""}}}},
       {{"no listening sockets available"}}}}},
    {Server::kWeb,
     "message/adviceWebLogFolder",
     "建议：Web 服务器无法写入它的日志文件夹（apache 下的 "
     "logs）。请确认该文件夹存在、没有设为只读，"
     "且运行服务的账户有写入权限，然后再启动。",
     {{{{"could not open error log file"}},
       {{"for main error log"}},
       {{"could not open transfer log file"}}}}},
    {Server::kWeb,
     "message/adviceWebSyntax",
     "建议：请改正 %s 第 %s 行的配置错误（见上方的说明），然后再启动。",
     {{{{"syntax error on line ", " of "},
        {{{" of ", ": "}, {"syntax error on line ", " of "}}}}}}},
};

}  // namespace

std::span<const KnownCause> KnownCauses() {
  // The span is a view, not a copy; the array has static storage, so the view stays valid for the
  // whole run. Its length comes from the array's type, so an added row is searched without a count
  // to update.
  return kCauses;
}

}  // namespace qx
