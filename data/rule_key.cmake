# Rule key material of the rule package, generated once.
# QZ_RULE_KEY_B64_DEFAULT: the Blowfish rule key enciphered with AES-128-CBC
# (key and IV = QZ_RULE_AES_KEY_DEFAULT, PKCS#7 padding), base64 without padding.
set(QZ_RULE_KEY_B64_DEFAULT "Su4qXWxRHtT/+WlDWz6zzALlzzrk9pIc2VAFzOI20gc")
set(QZ_RULE_AES_KEY_DEFAULT "brVHhabUkv8w9bCQ")
