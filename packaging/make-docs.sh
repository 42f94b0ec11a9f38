#!/bin/sh
# Writes the compressed man pages and changelog of the package into OUT_DIR.
# dalvane-cli's page is made from the tool's own usage text (--help): the
# first line gives the synopsis, every command line and its description become
# one entry, and each command's options (COMMAND --help) a list of its own, so
# adding a command or an option to the tool's table adds it to the page.
# usage: make-docs.sh DALVANE_CLI VERSION DALVANE_1 CHANGELOG OUT_DIR
set -eu
cli=$1 version=$2 gui_page=$3 changelog=$4 out=$5
mkdir -p "$out"

{
  printf '.TH DALVANE\\-CLI 1 "" "Dalvane %s" "User Commands"\n' "$version"
  printf '.SH NAME\n'
  printf 'dalvane\\-cli \\- read and write Dalvane data folders from the command line\n'
  "$cli" --help | awk '
    function roff(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
    NR == 1 {
      sub(/^usage: */, "")
      split($0, w, " ")
      print ".SH SYNOPSIS"
      printf ".B %s\n.I %s\n", roff(w[1]), roff(substr($0, length(w[1]) + 2))
      print ".SH DESCRIPTION"
      print ".B dalvane\\-cli"
      print "runs the same code as the Dalvane program on its data folders and on"
      print "folders laid out like the meter'"'"'s drive."
      print ".SH COMMANDS"
      next
    }
    /^  [^ ]/ {
      line = substr($0, 3)
      text = ""
      if (match(line, /   +/)) {
        text = substr(line, RSTART + RLENGTH)
        line = substr(line, 1, RSTART - 1)
      }
      split(line, w, " ")
      printf ".TP\n\\fB%s\\fR", roff(w[1])
      rest = substr(line, length(w[1]) + 2)
      if (rest != "") printf " \\fI%s\\fR", roff(rest)
      printf "\n"
      if (text != "") print roff(text)
      next
    }
    /^    +[^ ]/ { sub(/^ +/, ""); print roff($0); next }
  '
  # Each command's options, from its own help (the same table as the usage).
  printf '.SH OPTIONS\n'
  "$cli" --help | awk 'NR > 1 && /^  [^ ]/ { print $1 }' | while read -r cmd; do
    opts=$("$cli" "$cmd" --help | awk '
      function roff(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
      /^options:/ { on = 1; next }
      on && /^  -/ {
        line = substr($0, 3)
        text = ""
        if (match(line, /  +/)) {
          text = substr(line, RSTART + RLENGTH)
          line = substr(line, 1, RSTART - 1)
        }
        split(line, w, " ")
        printf ".TP\n\\fB%s\\fR", roff(w[1])
        if (w[2] != "") printf " \\fI%s\\fR", roff(w[2])
        printf "\n%s\n", roff(text)
      }
    ')
    [ -n "$opts" ] || continue
    printf '.SS %s\n%s\n' "$cmd" "$opts"
  done
  printf '.SH EXIT STATUS\n'
  printf '.TP\n0\nthe command did what was asked\n'
  printf '.TP\n1\nthe command ran and its answer is no (\\fBday\\fR, \\fBanalyse\\fR: the run headers did not load; \\fBdownload\\fR: a day was not downloaded, none of its run headers being readable)\n'
  printf '.TP\n2\nthe command line was wrong; a message and the usage go to standard error\n'
  printf '.TP\n3\nan error was raised while reading or writing files; its text goes to standard error\n'
  printf '.SH DATA FOLDERS IN USE\n'
  printf 'The commands that read a data folder (\\fBexport\\fR, \\fBsummary\\fR, \\fBverify\\fR) wait while a\n'
  printf 'download into it runs, saying so on standard error, and hold it while they read (\\fBdownload\\fR\n'
  printf 'then ends with status 3, naming them; the program'"'"'s own download waits); \\fBexport\\fR\n'
  printf 'also waits for another export into the same folder. With \\fB\\-\\-no\\-wait\\fR they end at once\n'
  printf 'with status 3, naming the process that holds the folder. Paths are printed on one line, a\n'
  printf 'backslash, line break, tab or other control character and any byte that is not UTF\\-8 escaped\n'
  printf '(\\e\\e, \\en, \\et, \\exHH).\n'
  printf '.SH SIGNALS\n'
  printf 'SIGTERM, SIGINT or SIGHUP to \\fBprint\\fR or \\fBexport\\fR ends \\fBdalvane\\-draw\\fR as well, and the\n'
  printf 'command waits for it before it ends; a day under way stays in its hidden staging folder, which\n'
  printf 'the next export removes.\n'
  printf '.SH FILES\n'
  printf '.TP\n.I /usr/libexec/dalvane/dalvane\\-draw\n'
  printf 'draws the charts: \\fBdalvane\\-cli\\fR hands it \\fBprint\\fR and \\fBexport\\fR with its HTML pages,\n'
  printf 'with the same options, output and exit status; without it those commands end with status 3\n'
  printf 'and say so, while every other command needs only the Qt Core library\n'
  printf '.SH SEE ALSO\n.BR dalvane (1)\n'
} >"$out/dalvane-cli.1"

sed "s/@VERSION@/$version/" "$gui_page" >"$out/dalvane.1"
cp "$changelog" "$out/changelog.Debian"
for f in dalvane-cli.1 dalvane.1 changelog.Debian; do
  gzip -9nf "$out/$f"
done
