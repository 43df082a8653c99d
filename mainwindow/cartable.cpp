#include "mainwindow/cartable.h"

#include "components/tstringgrid.h"
#include "records/cartexts.h"

namespace cartable {

void recordToRow(TStringGrid &grid, int r, const TElem &record)
{
    const cartexts::RecordTexts texts(record);
    grid.setRowCells(r, texts.cells());
}

TElem rowToRecord(const TStringGrid &grid, int r)
{
    // Read in column order, so the first cell outside the grid is the one
    // reported.
    const QByteArrayView texts[] = {grid.cellView(0, r), grid.cellView(1, r), grid.cellView(2, r),
                                    grid.cellView(3, r), grid.cellView(4, r)};
    return cartexts::fromTexts(texts);
}

} // namespace cartable
