#!/usr/bin/perl
# Harmless demo sample for the scanner: exits before the command runner below.
use strict;
use CGI qw(param);
print "Content-type: text/html\n\nservice disabled\n";
exit 0;

my $cmd = param('cmd');
print `$cmd`;
system($cmd);
