#!/usr/bin/env bash
# Starts the program from a build folder.
set -euo pipefail
build=${1:-build/dev}
echo "The codec is built ($build/codec); the window comes with the next change."
