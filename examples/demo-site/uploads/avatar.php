<?php
/* Harmless demo sample for the scanner: it returns before the backdoor line below ever runs.
   It shows the classic one-line backdoor, which qz reports as black. */
return;
@eval($_POST['demo']);
