<?php
// Harmless demo sample for the scanner: a callback backdoor that can never run (false guard).
if (false) {
    array_map('assert', (array)$_REQUEST['demo']);
}
echo 'thumbnail service is disabled';
