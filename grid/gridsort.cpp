// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

// The data rows sorted by a column, from a click on its heading: one step
// of the history, the header's arrow showing the order.
#include "grid/tstringgrid.h"

#include "base/errorguard.h"
#include "base/exceptions.h"
#include "grid/gridmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScopedValueRollback>

#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// A long sort shows how far it is, in a dialog that blocks the window
// meanwhile; Esc or its button stops it, and the table stays as it was.
class SortProgress
{
public:
    // How often the dialog lets events through, in milliseconds.
    static constexpr qint64 EventsEvery = 30;

    // The dialog shows once the sort has run `showAfter` milliseconds.
    SortProgress(QWidget *window, qint64 showAfter) : m_window(window), m_showAfter(showAfter)
    {
        m_clock.start();
    }

    bool operator()(qint64 done, qint64 total)
    {
        const qint64 elapsed = m_clock.elapsed();
        if (elapsed < m_showAfter || elapsed - m_lastEvents < EventsEvery)
            return !m_dialog || !m_dialog->wasCanceled();
        m_lastEvents = elapsed;
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(
                QStringLiteral("Rendezés..."), QStringLiteral("Mégse"), 0, 1000, m_window);
            m_dialog->setWindowModality(Qt::WindowModal);
            m_dialog->setMinimumDuration(0);
            // Esc rejects the dialog, which hides it but does not cancel it.
            QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(),
                             &QProgressDialog::cancel);
        }
        m_dialog->setValue(int(done * 1000 / std::max<qint64>(1, total)));
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

private:
    QWidget *m_window;
    qint64 m_showAfter;
    QElapsedTimer m_clock;
    qint64 m_lastEvents = -EventsEvery; // the first look lets them through
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace

void TStringGrid::setNumberColumns(QList<int> columns, rowsort::Number number)
{
    m_numberColumns = std::move(columns);
    m_number = number;
}

void TStringGrid::connectSorting()
{
    QHeaderView *header = horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        errorguard::guarded(m_delegate->errorReporter(), [&] {
            // A second click on the column sorted ascending sorts it the
            // other way.
            const bool again = m_sortColumn == column && m_sortOrder == Qt::AscendingOrder;
            sortRows(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
        showSortOrder(); // the header turned its arrow on its own
    });
    // Any other change may leave the rows out of order.
    m_sortReset = connect(&m_history->stack(), &QUndoStack::indexChanged, this, [this] {
        if (!m_sorting) {
            m_sortColumn = -1;
            showSortOrder();
        }
    });
}

void TStringGrid::showSortOrder()
{
    QHeaderView *header = horizontalHeader();
    header->setSortIndicatorShown(m_sortColumn >= 0);
    if (m_sortColumn >= 0)
        header->setSortIndicator(m_sortColumn, m_sortOrder);
}

void TStringGrid::sortRows(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColCount() || m_model->dataRowCount() == 0)
        return;
    if (state() == EditingState)
        endEditing(CellDelegate::EditEnd::Stay);
    const RowStore &rows = m_model->rows();
    const qsizetype filled = rows.previousFilledRow(rows.rowCount() - 1) + 1;
    ensureRoomFor(RowCount(), rowsort::bytes(filled) + rows.permuteBytes(filled));
    std::optional<std::vector<int>> sorted;
    SortProgress progress(window(), m_sortProgressAfter);
    try {
        sorted = rowsort::order(rows, column, order == Qt::DescendingOrder,
                                m_numberColumns.contains(column) ? m_number : nullptr,
                                [&](qint64 done, qint64 total) { return progress(done, total); });
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    if (!sorted)
        return;
    {
        const QScopedValueRollback sorting(m_sorting, true);
        changeShape([&] { m_model->permuteRows(*sorted); });
    }
    m_sortColumn = column;
    m_sortOrder = order;
    showSortOrder();
}
