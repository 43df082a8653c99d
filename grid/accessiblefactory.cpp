// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/accessiblefactory.h"

#include "grid/gridaccessible.h"
#include "grid/tstringgrid.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(TStringGrid::staticMetaObject.className()))
        return new GridAccessible(static_cast<TStringGrid *>(object));
    // Reached only for classes that have no interface of their own.
    if (className == QLatin1String("QWidget") && static_cast<QWidget *>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    // Null means no answer for this class name, and Qt goes on to its other factories and the base
    // classes.
    return nullptr;
}

} // namespace

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}
