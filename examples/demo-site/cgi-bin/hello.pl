#!/usr/bin/perl
# Greets the visitor named in the query string.
use strict;
use warnings;
use CGI;

my $q = CGI->new;
my $name = $q->param('name') // 'guest';
$name =~ s/[^\w ]//g;
print $q->header('text/html; charset=utf-8');
print "<html><body><h1>Hello, $name</h1></body></html>\n";
