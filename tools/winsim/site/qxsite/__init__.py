"""The site stand-ins: htpasswd.exe, mysql.exe (client and simulated server
state), php.exe and ipconfig."""
