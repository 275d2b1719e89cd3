<?php
/* Harmless demo sample for the scanner: a long encoded string beside eval. The string decodes to
   text that only prints itself, and the function below is never called. qz reports the file as
   suspicious: such code is rare in applications but not proof of a backdoor. */
$widget_payload = 'PD9waHAKLy8gcXogZGVtbyBzYW1wbGU6IHRoaXMgZGVjb2RlZCB0ZXh0IG9ubHkgcHJpbnRzIGl0c2VsZi4KZWNobyAnVGhpcyBpcyB0aGUgZGVjb2RlZCB0ZXh0IG9mIGEgaGFybWxlc3MgZGVtbyBzYW1wbGUuJzsKZWNobyAnTm90aGluZyBoZXJlIHJlYWRzIHRoZSByZXF1ZXN0IG9yIHRvdWNoZXMgZmlsZXMuJzsKZWNobyAnVGhlIHNjYW5uZXIgZmxhZ3MgdGhlIGxvbmcgZW5jb2RlZCBzdHJpbmcgbmV4dCB0byBldmFsIGFzIHN1c3BpY2lvdXMuJzsK';

function demo_widget_never_called($payload)
{
    $code = base64_decode($payload);
    return eval($code);
}

echo 'widget disabled';
