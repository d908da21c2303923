<?php
// Database connection of the Quorix demo. The control panel keeps the port
// and the password lines in step with the database server.
$config->db->host        = '127.0.0.1';
$config->db->port        = '3306';
$config->db->name        = 'quorix';
$config->db->user        = 'root';
$config->db->password    = '';
$config->db->prefix      = 'qx_';
