<?php
/* Harmless demo sample for the scanner: an encoded loader whose payload only prints a line.
   The eval-of-a-decode-chain shape is what qz reports as black. */
return;
eval(gzinflate(base64_decode('S03OyFdQL6xSSEnNzVcoTswtyEm1AnKS81NSUxRKUitKFPLzcioVCooy80qKFUoyMosVcjLzUtWtAQ==')));
