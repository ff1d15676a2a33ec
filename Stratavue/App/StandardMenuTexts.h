/*
 * Gives French menu texts through Qt's translation lookup, under one context. The lookup runs at
 * each call, and the French source text comes back when no translation is installed for it.
 */
#pragma once

#include <QCoreApplication>
#include <QString>

namespace stratavue::StandardMenuTexts {

// The texts of the standard menus, which a desktop platform usually provides itself.
inline QString fileMenu() { return QCoreApplication::translate("StandardMenus", "&Fichier"); }
// The ampersand marks the mnemonic, here N, since F already serves "Fichier".
inline QString windowMenu() { return QCoreApplication::translate("StandardMenus", "Fe&nêtre"); }
inline QString helpMenu() { return QCoreApplication::translate("StandardMenus", "&Aide"); }
inline QString close() { return QCoreApplication::translate("StandardMenus", "Fermer"); }
inline QString settings() { return QCoreApplication::translate("StandardMenus", "Réglages…"); }
inline QString quit() { return QCoreApplication::translate("StandardMenus", "Quitter"); }
inline QString clearRecent() { return QCoreApplication::translate("StandardMenus", "Effacer le menu"); }

} // namespace stratavue::StandardMenuTexts
