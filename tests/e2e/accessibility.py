#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
"""What a screen reader reads of the real program, through AT-SPI: the
window, its buttons, the labelled row-count box, the table with its
headings and cells (and why Save would refuse one), the cell editor, the
grid's context menu and the error dialog.
Usage: accessibility.py PATH_TO_PROGRAM"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, exit_code, fail, wait_for  # noqa: E402

HEADINGS = ["Autó márkája, típusa", "Lóerő", "Súly", "Szín", "Rendszám"]


def check(condition, message):
    if not condition:
        fail(message)


def main(program):
    with Desktop() as desk:
        atspi = desk.atspi
        process = desk.start(program)
        app = desk.application("cartable")

        frame = desk.find(app, "frame", "Példaprogram", "the window as a frame")
        buttons = sorted(b.name for b in desk.find_all(frame, "push button"))
        check(buttons == sorted(["Megnyitás", "Mentés", "Kilépés", "OK"]), f"buttons: {buttons}")

        box = desk.find(frame, "text", what="the row-count box")
        check(box.name == "Sorok száma:", f"row-count box named {box.name!r}")
        labels = [r.getTarget(i).name for r in box.getRelationSet()
                  if r.getRelationType() == atspi.RELATION_LABELLED_BY
                  for i in range(r.getNTargets())]
        check(labels == ["Sorok száma:"], f"row-count box labelled by {labels}")

        table = desk.find(frame, "table", what="the grid")
        check(table.name == "StringGrid kezelése", f"grid named {table.name!r}")
        grid = table.queryTable()
        check((grid.nRows, grid.nColumns) == (4, 5), f"{grid.nRows} rows, {grid.nColumns} columns")
        headers = [grid.getColumnHeader(c).name for c in range(grid.nColumns)]
        check(headers == HEADINGS, f"column headers: {headers}")
        check([grid.getColumnDescription(c) for c in range(5)] == HEADINGS, "column descriptions")

        # Each cell knows its place, by the index a screen reader uses.
        for row in range(grid.nRows):
            for column in range(grid.nColumns):
                cell = grid.getAccessibleAt(row, column)
                index = cell.getIndexInParent()
                place = (grid.getRowAtIndex(index), grid.getColumnAtIndex(index))
                check(place == (row, column), f"cell {row},{column} reports {place}")
                check(grid.getRowHeader(row).name == str(row + 1), f"row {row} header")
                try:
                    actions = cell.queryAction()
                    fail(f"cell {row},{column} offers {actions.nActions} actions")
                except NotImplementedError:
                    pass

        # Questions about places outside the table are answered, and the
        # program stays.
        for index in range(-1, table.childCount + 1):
            grid.getRowColumnExtentsAtIndex(index)
        for row, column in [(-1, -1), (-1, 0), (0, -1), (grid.nRows, 0), (0, grid.nColumns)]:
            grid.getRowExtentAt(row, column)
            grid.getColumnExtentAt(row, column)
            check(not grid.isSelected(row, column), f"{row},{column} selected")
            check(grid.getAccessibleAt(row, column) is None, f"a cell at {row},{column}")
        check(process.poll() is None, "the program ended on a question about its table")

        # A typed cell reads its text, an empty one nothing; moving down is
        # followed to the cell below.
        desk.focus_window("Példaprogram")
        desk.type("Opel Astra")
        desk.keys("Return")
        wait_for(lambda: grid.getAccessibleAt(0, 0).name == "Opel Astra", what="the typed text")
        check(grid.getAccessibleAt(0, 1).name == "", "an empty cell reads something")
        # A number cell that Save will refuse says why; a text cell never.
        said = grid.getAccessibleAt(0, 1).description
        check(said == '"" is an invalid integer', f"an empty horsepower is described {said!r}")
        check(grid.getAccessibleAt(0, 0).description == "", "a make and model is described")
        below = desk.focus_after(lambda: desk.keys("Down"),
                                 lambda o: o.getRoleName() == "table cell")
        index = below.getIndexInParent()
        check((grid.getRowAtIndex(index), grid.getColumnAtIndex(index)) == (1, 1),
              "the focus went elsewhere than the cell below")

        # The cell editor is named after its column.
        editor = desk.focus_after(lambda: desk.type("9"), lambda o: o.getRoleName() == "text")
        check(editor.name == "Lóerő", f"cell editor named {editor.name!r}")
        desk.keys("Escape")

        # The grid's context menu, which the menu key opens: each command by
        # name, with its key, and greyed out where it cannot act (nothing to
        # redo yet). A menu is read as its items take the focus.
        item = desk.focus_after(lambda: desk.keys("Menu", "Down"),
                                lambda o: o.getRoleName() == "menu item")
        menu = item.parent
        items = [(i.name, i.getState().contains(atspi.STATE_ENABLED),
                  i.queryAction().getKeyBinding(0))
                 for i in (menu.getChildAtIndex(k) for k in range(menu.childCount))
                 if i.getRoleName() == "menu item"]
        expected = [("Visszavonás", True, "Ctrl+Z"), ("Mégis", False, "Ctrl+Y"),
                    ("Kivágás", True, "Ctrl+X"), ("Másolás", True, "Ctrl+C"),
                    ("Beillesztés", False, "Ctrl+V"), ("Sorok beszúrása", True, "Ctrl++"),
                    ("Sorok törlése", True, "Ctrl+-"), ("Az összes kijelölése", True, "Ctrl+A"),
                    ("Keresés...", True, "Ctrl+F"), ("Következő találat", True, "F3"),
                    ("Csere...", True, "Ctrl+H"), ("Ugrás sorra...", True, "Ctrl+G")]
        check(items == expected, f"context menu: {items}")
        desk.keys("Escape")

        # Find: the dialog's box is labelled, and a match is the table's
        # selected cell, told by the dialog's line.
        desk.focus_window("Példaprogram")
        found = desk.focus_after(lambda: desk.keys("ctrl+f"), lambda o: o.getRoleName() == "text")
        check(found.name == "Mit keres:", f"find box named {found.name!r}")
        desk.type("astra")
        match = desk.event_after(lambda: desk.keys("Return"), "object:state-changed:selected",
                                 lambda o: o.getRoleName() == "table cell")
        check(match.name == "Opel Astra", f"the match announced is {match.name!r}")
        check(grid.isSelected(0, 0), "the match is not selected")
        finder = desk.window(app, "Keresés")
        said = "\n".join(desk.texts(finder))
        check("Találat: 1. sor, Autó márkája, típusa" in said, f"the find dialog reads {said!r}")
        desk.keys("Escape")
        wait_for(lambda: not finder.getState().contains(atspi.STATE_VISIBLE),
                 what="the find dialog to close")

        # Far past the rows Qt's own views hold: a table of 300 M rows is
        # read as one, Ctrl+End is followed to its last row's last cell,
        # and that row's header gives its number.
        far = 300_000_001
        box.queryEditableText().setTextContents(str(far))
        desk.press(desk.find(frame, "push button", "OK"))
        wait_for(lambda: grid.nRows == far - 1, what="the grid's 300 M rows")
        desk.focus_window("Példaprogram")
        last = desk.focus_after(lambda: desk.keys("ctrl+End"),
                                lambda o: o.getRoleName() == "table cell"
                                and o.getIndexInParent() > 1000)
        index = last.getIndexInParent()
        place = (grid.getRowAtIndex(index), grid.getColumnAtIndex(index))
        check(place == (far - 2, 4), f"Ctrl+End reached the cell at {place}")
        check(grid.getRowHeader(far - 2).name == str(far - 1), "the last row's header")
        up = desk.focus_after(lambda: desk.keys("Up"), lambda o: o.getRoleName() == "table cell")
        index = up.getIndexInParent()
        check(grid.getRowAtIndex(index) == far - 3, "the focus went elsewhere than the row above")

        # The error dialog: Save stops at the empty horsepower of row 1.
        desk.keys("ctrl+s")
        desk.focus_window("Save file as")
        desk.type(os.path.join(desk.work, "never"))
        desk.keys("Return")
        dialog = desk.window(app, "cartable")
        text = "\n".join(desk.texts(dialog))
        for part in ['"" is an invalid integer.', "Press Ok to ignore and risk data corruption.",
                     "Press Cancel to kill the program."]:
            check(part in text, f"the error dialog does not read {part!r}: {text!r}")
        desk.press(desk.find(dialog, "push button", "OK"))
        desk.gone(app, "cartable")

        desk.press(desk.find(frame, "push button", "Kilépés"))
        check(exit_code(process) == 0, "exit code")
    print("accessibility: 1 passed, 0 failed")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
