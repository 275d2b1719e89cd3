#!/usr/bin/env python3
"""Print the strings of the php_split_sink_name rule (data/yara/php.yar).

Strings per sink name and quote character ("s" the single, "d" the double quote), each an
alternation of branches, one branch per cut place and side: a branch matches the name written as quoted
pieces joined with dots, cut at its own place and optionally at every other place, and is keyed on
the three letters beside its cut together with the quote next to them (sys' for 'sys'.'tem' on the
side before the cut, 'tem on the side after it). A cut with fewer than three letters on a side has
no branch for that side. libyara takes the atoms of every branch, so each keeps its own rare key,
while the rule set holds a few strings per name instead of one per branch (every string adds to
the work libyara does for each file scanned, matched or not). libyara limits the branch points of
one regular expression, so a long name's branches take several strings.

LEFT_OUT lists the keys that are common in application code (counted over phpMyAdmin,
WordPress, Matomo and OpenCart): scanning for them would cost more than the rest together.

Usage: scripts/split-name-strings.py > block.txt, then replace the rule's strings with it.
"""

NAMES = ["system", "passthru", "shell_exec", "proc_open", "popen", "pcntl_exec", "assert",
         "create_function", "call_user_func", "base64_decode", "gzinflate", "gzuncompress",
         "str_rot13", "file_put_contents", "move_uploaded_file", "preg_replace"]

LEFT_OUT = set("""shell_exec:5b proc_open:5a popen:1a create_function:6b create_function:7a
call_user_func:5a call_user_func:10a gzuncompress:4a gzuncompress:7b gzuncompress:7a
gzuncompress:8a gzuncompress:10b str_rot13:3b file_put_contents:8b file_put_contents:9a
file_put_contents:16b move_uploaded_file:14a preg_replace:3b""".split())


MAX_BRANCH_POINTS = 126


def strings():
    for quote, qname in (("'", "s"), ('"', "d")):
        join = quote + r" ?\. ?" + quote
        opt = "(" + join + ")?"
        for name in NAMES:
            branches = []
            for cut in range(1, len(name)):
                for side in "ba":
                    if f"{name}:{cut}{side}" in LEFT_OUT:
                        continue
                    if side == "b" and cut >= 3:
                        head = "".join(c + opt for c in name[:cut - 3]) + name[cut - 3:cut]
                        branches.append(head + join + opt.join(name[cut:]))
                    elif side == "a" and len(name) - cut >= 3:
                        tail = name[cut:cut + 3] + "".join(opt + c for c in name[cut + 3:])
                        branches.append(opt.join(name[:cut]) + join + tail)
            # libyara refuses a regular expression with more than 127 branch points (every "?"
            # and every "|" is one), so the branches are packed into as few strings as fit
            groups, group, points = [], [], 0
            for branch in branches:
                cost = branch.count("?") + 1
                if group and points + cost > MAX_BRANCH_POINTS:
                    groups.append(group)
                    group, points = [], 0
                group.append(branch)
                points += cost
            if group:
                groups.append(group)
            for i, group in enumerate(groups):
                yield f"        ${name}_{qname}{i} = /({'|'.join(group)})/"


if __name__ == "__main__":
    print("\n".join(strings()))
