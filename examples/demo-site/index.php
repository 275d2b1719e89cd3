<?php
// Front page of the demo site: greets the visitor and lists the latest notes.
require __DIR__ . '/lib/db.php';

$name = isset($_GET['name']) ? trim($_GET['name']) : 'guest';
$notes = demo_latest_notes(5);
?>
<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Demo site</title>
  <link rel="stylesheet" href="css/site.css">
</head>
<body>
  <h1>Hello, <?= htmlspecialchars($name, ENT_QUOTES, 'UTF-8') ?></h1>
  <ul>
  <?php foreach ($notes as $note): ?>
    <li><?= htmlspecialchars($note['title'], ENT_QUOTES, 'UTF-8') ?></li>
  <?php endforeach; ?>
  </ul>
  <form method="post" action="contact.php">
    <input type="text" name="email">
    <textarea name="message"></textarea>
    <button type="submit">Send</button>
  </form>
  <script src="js/app.js"></script>
</body>
</html>
