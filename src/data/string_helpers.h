#pragma once
// String helpers shared by every subsystem.

#include <QString>

QString KeepChars(const QString& text, const QString& allowed);
QString DigitsOnly(const QString& text);  // ASCII digits only
// The n-th field (from 1) of text split at delimiter; empty when missing or n < 1.
QString GetToken(const QString& text, QChar delimiter, int n);
// 0 for an empty text, else the number of delimiters plus 1.
int CountTokens(const QString& text, QChar delimiter);
// Every occurrence of oldText replaced by newText.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);
