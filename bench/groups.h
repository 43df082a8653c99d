// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

struct Tables;

// Each group of measures: what it measures over the tables, and the
// measuring child it runs in fresh processes (this program run with
// --child, the group's name and `args`), where it has one. A child prints
// its figures and returns the exit status.
void openMeasures(Tables &tables);
int openChild(const QStringList &args);
void coldMeasures(Tables &tables);
void saveMeasures(Tables &tables);
int saveChild(const QStringList &args);
void ddMeasures(Tables &tables);
void memoryMeasures(Tables &tables);
int memoryChild(const QStringList &args);
void scrollMeasures(Tables &tables);
void viewMeasures(Tables &tables);
int viewChild(const QStringList &args);
void clipboardMeasures(Tables &tables);
int clipboardChild(const QStringList &args);
void undoMeasures(Tables &tables);
int undoChild(const QStringList &args);
void rowCountMeasures(Tables &tables);
int rowCountChild(const QStringList &args);
void startupMeasures(Tables &tables);
int startupChild(const QStringList &args);
