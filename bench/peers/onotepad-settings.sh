#!/bin/sh
# --prep for the harness: the notepad's settings file in its start folder (the
# harness starts it in a fresh $HOME), as the first start after installing
# leaves it. Without it the notepad says "File not found." before its window.
printf 'Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n' > "$HOME/o-ini.ini"
