<?php
// Database helpers of the demo site (SQLite file next to the code).

function demo_db(): PDO
{
    static $pdo = null;
    if ($pdo === null) {
        $pdo = new PDO('sqlite:' . __DIR__ . '/../data/site.sqlite');
        $pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    }
    return $pdo;
}

function demo_latest_notes(int $limit): array
{
    $stmt = demo_db()->prepare('SELECT title FROM notes ORDER BY created DESC LIMIT ?');
    $stmt->execute([$limit]);
    return $stmt->fetchAll(PDO::FETCH_ASSOC);
}

function demo_render(string $template, array $vars): string
{
    // Callbacks are fixed names; nothing from the request picks a function.
    $filters = ['upper' => 'strtoupper', 'lower' => 'strtolower'];
    return preg_replace_callback('/\{(\w+)(?:\|(\w+))?\}/', function ($m) use ($vars, $filters) {
        $value = (string)($vars[$m[1]] ?? '');
        return isset($m[2], $filters[$m[2]]) ? call_user_func($filters[$m[2]], $value) : $value;
    }, $template);
}
