<?php
// The Quorix demo's start page.
$config = new stdClass();
$config->db = new stdClass();
include __DIR__ . '/../config/my.php';
?>
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Quorix demo</title></head>
<body>
<h1>Quorix demo</h1>
<p>Served by the Quorix runner. Database port: <?php echo htmlspecialchars($config->db->port); ?></p>
</body></html>
