#!/bin/sh
# $1: the file to show; $2: the output stem. The preview is "$2.txt", shown by Glim's text viewer.
# A message on standard error and a non-zero exit make the preview fail with that message.
if [ ! -r "$1" ]; then
    echo "cannot read $1" >&2
    exit 3
fi
tr ',' '\t' < "$1" > "$2.txt"
