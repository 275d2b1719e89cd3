<?php
// Stores a contact message after validating the address.
require __DIR__ . '/lib/db.php';

if ($_SERVER['REQUEST_METHOD'] !== 'POST') {
    header('Location: index.php');
    exit;
}
$email = filter_var($_POST['email'] ?? '', FILTER_VALIDATE_EMAIL);
$message = trim((string)($_POST['message'] ?? ''));
if ($email === false || $message === '') {
    http_response_code(400);
    echo 'Please give a valid address and a message.';
    exit;
}
$stmt = demo_db()->prepare('INSERT INTO messages (email, body, created) VALUES (?, ?, ?)');
$stmt->execute([$email, $message, time()]);
$ids = array_map('intval', (array)($_POST['topics'] ?? []));
echo 'Thank you, we will answer soon (' . count($ids) . ' topics).';
