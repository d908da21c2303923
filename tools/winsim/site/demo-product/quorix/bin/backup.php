<?php
// winsim: backup
// Backs up the Quorix demo: a dump of its database and an archive of its files,
// below <product>/backup/<yyyymm>/. Reports each half on a line of its own; the
// control panel looks for the two "successfully saved" lines.
$product = dirname(__DIR__);
$folder = $product . '/backup/' . date('Ym');
if (!is_dir($folder) && !mkdir($folder, 0755, true)) {
    echo "Backuping failed: cannot create $folder\n";
    exit(1);
}
$stamp = date('YmdHis');
echo "Backup of " . basename($product) . " to $folder\n";

$config = new stdClass();
$config->db = new stdClass();
include $product . '/config/my.php';

function backupDatabase($config, $folder, $stamp)
{
    if (!function_exists('mysqli_connect')) {
        return 'Backuping database failed: the mysqli extension is missing';
    }
    mysqli_report(MYSQLI_REPORT_OFF);
    $db = @mysqli_connect($config->db->host, $config->db->user, $config->db->password, '',
                          (int)$config->db->port);
    if (!$db) {
        return 'Backuping database failed: ' . mysqli_connect_error();
    }
    $file = "$folder/database_$stamp.sql";
    $out = fopen($file, 'w');
    fwrite($out, "-- dump of {$config->db->name}\n");
    if (@mysqli_select_db($db, $config->db->name)) {
        $tables = mysqli_query($db, 'SHOW TABLES');
        while ($tables && ($row = mysqli_fetch_row($tables))) {
            $create = mysqli_fetch_row(mysqli_query($db, 'SHOW CREATE TABLE `' . $row[0] . '`'));
            fwrite($out, $create[1] . ";\n");
            $rows = mysqli_query($db, 'SELECT * FROM `' . $row[0] . '`');
            while ($rows && ($r = mysqli_fetch_row($rows))) {
                $values = array_map(function ($v) use ($db) {
                    return $v === null ? 'NULL' : "'" . mysqli_real_escape_string($db, $v) . "'";
                }, $r);
                fwrite($out, 'INSERT INTO `' . $row[0] . '` VALUES (' . implode(',', $values) . ");\n");
            }
        }
    }
    fclose($out);
    mysqli_close($db);
    return "Backuping database, successfully saved to $file";
}

function backupFiles($product, $folder, $stamp)
{
    $file = "$folder/files_$stamp.tar";
    try {
        $tar = new PharData($file);
        foreach (array('www', 'config') as $sub) {
            if (is_dir("$product/$sub")) {
                $tar->buildFromDirectory($product, '#^' . preg_quote("$product/$sub/", '#') . '#');
            }
        }
    } catch (Exception $e) {
        return 'Backuping files failed: ' . $e->getMessage();
    }
    return "Backuping files, successfully saved to $file";
}

echo backupDatabase($config, $folder, $stamp), "\n";
echo backupFiles($product, $folder, $stamp), "\n";
