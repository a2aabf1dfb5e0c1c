#!/bin/sh
# $1: the file shown in Glim. Opens the folder that holds it in the desktop's file manager.
exec xdg-open "$(dirname "$1")"
