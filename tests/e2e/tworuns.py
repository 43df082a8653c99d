#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
"""The program keeps no state between runs: two runs under a fresh home and
config folder write nothing there, and the second run's file dialog shows
nothing of the first run's folders, not even under "Recent Places".
Usage: tworuns.py PATH_TO_PROGRAM"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, exit_code, fail, wait_for  # noqa: E402

PLACE = "first-run-place"  # a folder only the first run visits


def written(*folders):
    return sorted(os.path.join(root, name) for folder in folders
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


def start(desk, program, env, cwd):
    process = desk.start(program, env, cwd)
    app = desk.application("cartable")
    return process, app, desk.window(app, "Példaprogram")


def end(desk, process, frame, run, *folders):
    """Exit, as the user does; then nothing may be left in the folders."""
    desk.press(desk.find(frame, "push button", "Kilépés"))
    if exit_code(process) != 0:
        fail(f"the {run} run's exit code")
    if written(*folders):
        fail(f"the {run} run left {written(*folders)}")


def main(program):
    with Desktop() as desk:
        home, config, cwd = (os.path.join(desk.work, d) for d in ("home", "config", "cwd"))
        place = os.path.join(desk.work, "elsewhere", PLACE)
        for folder in (home, config, cwd, place):
            os.makedirs(folder)
        open(os.path.join(place, "cars"), "wb").close()
        env = {"HOME": home, "XDG_CONFIG_HOME": config}
        for name in ("XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
            desk.env.pop(name, None)

        # The first run opens a file there, and opens the dialog once more,
        # which then starts in that folder.
        process, app, frame = start(desk, program, env, cwd)
        for answer in (os.path.join(place, "cars"), None):
            desk.press(desk.find(frame, "push button", "Megnyitás"))
            desk.window(app, "Open existing file")
            if answer:
                desk.until_closed(app, "Open existing file", "ctrl+a", [answer], "Return")
            else:
                desk.until_closed(app, "Open existing file", "Escape")
        end(desk, process, frame, "first", home, config)

        # The second run's dialog, its folder list open.
        process, app, frame = start(desk, program, env, cwd)
        desk.press(desk.find(frame, "push button", "Megnyitás"))
        dialog = desk.window(app, "Open existing file")
        desk.press(desk.find(dialog, "combo box", what="the folder list"))
        wait_for(lambda: any("Recent Places" in t or "Computer" in t
                             for w in app for t in desk.texts(w)), what="the open folder list")
        seen = [t for w in app if w is not None for t in desk.texts(w) if PLACE in t]
        if seen:
            fail(f"the second run shows the first run's folder: {seen}")
        desk.until_closed(app, "Open existing file", "Escape", "Escape")
        end(desk, process, frame, "second", home, config)
    print("tworuns: 1 passed, 0 failed")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
