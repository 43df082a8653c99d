// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "mainwindow/namedfiles.h"

#include "base/errorguard.h"
#include "mainwindow/tform1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// The local files among what is dragged; other places (web addresses) are
// not files the program can open.
QStringList localFiles(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            names << url.toLocalFile();
    }
    return names;
}

// A drop is never a move: a file manager would remove the file it moved.
bool takeAsCopy(QDropEvent &event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            return true;
        }
    }
    return false;
}

} // namespace

NamedFiles::NamedFiles(TForm1 &form, ErrorReporter &reporter)
    : QObject(&form), m_form(form), m_reporter(reporter)
{
    m_form.setAcceptDrops(true);
    m_form.installEventFilter(this);
    // The row-count box takes drops of its own, as text: a file dropped
    // there opens too.
    m_form.Edit1->installEventFilter(this);
}

void NamedFiles::openLater(const QStringList &names)
{
    if (names.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, names] { open(names); });
}

void NamedFiles::open(const QStringList &names)
{
    if (names.isEmpty())
        return;
    // An edit in progress ends first, as when a click on Open takes the focus.
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_form.StringGrid1->isAncestorOf(focus))
        m_form.StringGrid1->setFocus();
    const QString &name = names.constFirst();
    m_form.OpenDialog1->setFileName(name);
    errorguard::guarded(m_reporter, [&] { m_form.openTable(m_form.OpenDialog1->FileName()); });
    if (names.size() > 1)
        tellNotOpened(names.mid(1));
}

void NamedFiles::tellNotOpened(const QStringList &names)
{
    constexpr qsizetype Listed = 10;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(names.size(), Listed); ++i)
        lines << QFileInfo(names[i]).fileName();
    if (names.size() > Listed)
        lines << QStringLiteral("(és még %1)").arg(names.size() - Listed);
    QMessageBox box(
        QMessageBox::Information, m_form.windowTitle(),
        QStringLiteral("Egyszerre csak egy fájl nyitható meg. Ezek nem nyíltak meg:\n") +
            lines.join(u'\n'),
        QMessageBox::Ok, &m_form);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool NamedFiles::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_form && watched != m_form.Edit1)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (localFiles(drag->mimeData()).isEmpty() || !takeAsCopy(*drag))
            return false;
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList names = localFiles(drop->mimeData());
        if (names.isEmpty() || !takeAsCopy(*drop))
            return false;
        drop->accept();
        openLater(names);
        return true;
    }
    default:
        return false;
    }
}
