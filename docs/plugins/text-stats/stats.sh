#!/bin/sh
# $1: the file; $2: the output stem. Writes the structured property result to "$2.json".
lines=$(wc -l < "$1")
words=$(wc -w < "$1")
cat > "$2.json" <<JSON
{
  "result_schema": 1,
  "data": {
    "Lines": $lines,
    "Words": $words,
    "Counted by": "wc",
    "Limits": {"value": {"Largest file": "any", "Encoding": "bytes"}}
  }
}
JSON
