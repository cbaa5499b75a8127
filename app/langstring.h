// The program's user-interface texts by key. Until the program's string set is loaded
// through the string-set library (a later change hands this function that set), every
// key answers itself, which is also what a person sees when no set can be loaded.
#pragma once

#include <QString>

QString GetLangString(const QString& key);
