#!/bin/sh
# Generates the Quorix demo's scripts in its bin folder. Run as
#   init.bat <php interpreter> <product address>
# (the control panel passes its PHP and http://<local address>:<port>/quorix/).
if [ "$#" -lt 2 ]; then
    echo "usage: init.bat PHP URL" >&2
    exit 1
fi
php=$1
url=$2
bin=$(cd "$(dirname "$0")" && pwd) || exit 1
product=$(dirname "$bin")

write() {
    printf '%s\r\n' "$@" > "$bin/$name" || exit 1
    chmod 755 "$bin/$name"
    echo "generated $bin/$name"
}

name=backup.bat
write "@echo off" "rem Backs up the Quorix demo." "\"$php\" \"$product/bin/backup.php\""
name=cron.bat
write "@echo off" "rem Runs the Quorix demo's scheduled tasks." \
      "\"$php\" -r \"file_get_contents('${url}cron.php');\""
name=address.txt
write "$url"
exit 0
