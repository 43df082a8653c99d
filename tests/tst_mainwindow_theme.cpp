// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "mainwindow/tform1.h"
#include "testreporter.h"

#include <QHeaderView>
#include <QTest>

#include <cmath>
#include <map>
#include <memory>

// The heading label, the grid's heading row and its cells stay readable on
// any palette or style sheet: each is rendered, and its text is measured
// against its background (the WCAG contrast ratio, 4.5 : 1 for normal text).

struct Theme
{
    // A palette equal to QPalette() stands for "leave the application's own", as showForm()
    // compares against that before it sets anything.
    QPalette palette;
    QString styleSheet;
};
Q_DECLARE_METATYPE(Theme)

namespace {

// The three weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
double luminance(QRgb rgb)
{
    const auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// The lighter colour goes on top, so the order of the arguments does not matter. White against
// black gives 1.05 / 0.05 = 21, and two equal colours give 1, the least possible.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The commonest colour of a picture is its background; the colour that
// differs most from it is the text's.
struct Colours
{
    QRgb background = 0;
    QRgb text = 0;
};

Colours measure(const QImage &picture)
{
    std::map<QRgb, int> counts;
    // Alpha is forced to opaque, so that pixels which differ in nothing but alpha count as one
    // colour.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    Colours c;
    int most = 0;
    // The map runs in ascending order of colour value and the test is strict, so of two equally
    // common colours the lower value wins.
    for (const auto &[colour, count] : counts)
        if (count > most)
            most = count, c.background = colour;
    // Starting from the background makes a picture of one single colour return it twice. Its ratio
    // is then 1, and readable() fails as it does for invisible text.
    c.text = c.background;
    for (const auto &[colour, count] : counts)
        if (contrast(colour, c.background) > contrast(c.text, c.background))
            c.text = colour;
    return c;
}

QPalette darkPalette(QColor window, QColor text, QColor base, QColor button, QColor tipBase)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, tipBase);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x15539e));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The colours of qt6ct's "darker" scheme, in QPalette's role order.
QPalette qt6ctDarker()
{
    const char *colours[] = {"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e",
                             "#4a4947", "#ffffff", "#ffffff", "#ffffff", "#3d3d3d",
                             "#222020", "#e7e4e0", "#12608a", "#f9f9f9", "#0986d3",
                             "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff"};
    QPalette p;
    // The place in the array is the role's number, so the entry at NoRole is a mere filler that
    // keeps the later ones in step.
    for (int role = 0; role < int(std::size(colours)); ++role)
        if (role != QPalette::NoRole)
            p.setColor(QPalette::ColorRole(role), QColor(colours[role]));
    return p;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_palette = QApplication::palette(); }
    void cleanup()
    {
        // The form goes first, so that no live window is restyled while the style sheet and
        // palette are put back.
        m_form.reset();
        qApp->setStyleSheet({});
        QApplication::setPalette(m_palette);
    }

    void readable_data();
    void readable();
    void defaultLookKept();

private:
    void showForm(const Theme &theme);
    QImage picture(const QString &part) const;

    QPalette m_palette;
    TestReporter m_reporter;
    // Declared after m_reporter, which it is built with, and so destroyed before it.
    std::unique_ptr<TForm1> m_form;
};

void TestTheme::showForm(const Theme &theme)
{
    // The look is set before the form is built, so that its constructor already meets the theme's
    // colours.
    if (theme.palette != QPalette())
        QApplication::setPalette(theme.palette);
    qApp->setStyleSheet(theme.styleSheet);
    m_form = std::make_unique<TForm1>(m_reporter);
    // Gives picture() a cell with text to grab. Grid row 0 is the heading row, so row 2 here is
    // row 1 in the model.
    m_form->StringGrid1->setCells(0, 2, "Trabant 601");
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

QImage TestTheme::picture(const QString &part) const
{
    TStringGrid &grid = *m_form->StringGrid1;
    if (part == "heading label")
        return m_form->Label1->grab().toImage();
    if (part == "heading row") {
        const QHeaderView *header = grid.horizontalHeader();
        // The grab is cut to the first section, so the other columns do not count towards the
        // background.
        return header->viewport()
            ->grab(QRect(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                         header->height()))
            .toImage();
    }
    // A cell with text that is neither current nor selected.
    return grid.viewport()->grab(grid.visualRect(grid.model()->index(1, 0))).toImage();
}

void TestTheme::readable_data()
{
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QString>("part");

    const QList<std::pair<const char *, Theme>> themes = {
        {"default palette", {}},
        {"dark palette, Adwaita-Dark colours",
         {darkPalette(QColor(0x353535), QColor(0xeeeeec), QColor(0x2d2d2d), QColor(0x373737),
                      QColor(0x262626)),
          {}}},
        {"dark palette, tooltips on #2B2B2B",
         {darkPalette(QColor(0x2b2b2b), QColor(0xd3d3d3), QColor(0x1e1e1e), QColor(0x3c3c3c),
                      QColor(0x2b2b2b)),
          {}}},
        {"qt6ct's darker scheme", {qt6ctDarker(), {}}},
        {"dark style sheet", {{}, "QWidget { background-color: #2b2b2b; color: #e6e6e6; }"}},
    };
    // Five themes by three parts make 15 rows, each with a form of its own.
    for (const auto &[name, theme] : themes)
        for (const QString part : {"heading label", "heading row", "cell"})
            QTest::addRow("%s: %s", name, qPrintable(part)) << theme << part;
}

void TestTheme::readable()
{
    QFETCH(Theme, theme);
    QFETCH(QString, part);
    showForm(theme);
    const Colours c = measure(picture(part));
    const double ratio = contrast(c.text, c.background);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3 : 1")
                                          .arg(QColor(c.text).name(), QColor(c.background).name())
                                          .arg(ratio, 0, 'f', 2)));
}

void TestTheme::defaultLookKept()
{
    // The heading is black on the tooltip colour.
    showForm({});
    // The text's colour is the one farthest from the background, so the blended pixels at the
    // letters' edges do not matter as long as one pixel is fully black.
    const Colours c = measure(picture("heading label"));
    QCOMPARE(QColor(c.text), QColor(Qt::black));
    QCOMPARE(QColor(c.background), QApplication::palette().color(QPalette::ToolTipBase));
}

QTEST_MAIN(TestTheme)
#include "tst_mainwindow_theme.moc"
