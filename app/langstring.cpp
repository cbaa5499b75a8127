/*
 * Hands every key back unchanged as its text, empty ones included.
 */
#include "langstring.h"

QString GetLangString(const QString& key) {
    return key;
}
