<?php
// Accepts a profile picture: checks type and size, stores it under a generated name.
$allowed = ['image/png' => 'png', 'image/jpeg' => 'jpg'];
$file = $_FILES['avatar'] ?? null;
if (!$file || $file['error'] !== UPLOAD_ERR_OK || $file['size'] > 512000) {
    exit('upload failed');
}
$type = mime_content_type($file['tmp_name']);
if (!isset($allowed[$type])) {
    exit('only PNG and JPEG pictures');
}
$target = __DIR__ . '/uploads/pictures/' . bin2hex(random_bytes(8)) . '.' . $allowed[$type];
move_uploaded_file($file['tmp_name'], $target);
echo 'stored';
