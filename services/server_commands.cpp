/*
 * Builds command lines as text from the records' folder, service names and configuration paths;
 * running them is left to the caller.
 */
#include "services/server_commands.h"

#include "platform/paths.h"

namespace qx {

std::string StackProgram(const Records& records, const std::string& folder,
                         const std::string& program) {
  // Location is joined without a separator, so it must already end in one: "D:\qx\" and "apache"
  // give "D:\qx\apache\bin\httpd.exe".
  return records.os.Location + folder + Sep() + "bin" + Sep() + program;
}

std::string InstallCommandLine(const Records& records, Server server) {
  if (server == Server::kWeb) {
    return StackProgram(records, "apache", "httpd.exe") + " -k install -n " +
           records.apache.ServiceName;
  }
  return StackProgram(records, "mysql", "mysqld.exe") + " --install " + records.mysql.ServiceName +
         " --defaults-file=\"" + records.mysql.ConfigFile + "\"";
}

std::string ConfigTestCommandLine(const Records& records) {
  return StackProgram(records, "apache", "httpd.exe") + " -t -f \"" + records.apache.ConfigFile +
         "\"";
}

}  // namespace qx
