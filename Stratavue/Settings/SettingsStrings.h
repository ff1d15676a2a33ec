/*
 * Lists the names of the settings texts once, as a macro that applies another macro to each name,
 * and expands that list here into declarations inside AppStrings.
 */
#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

// X is whatever macro the caller passes in, so one list can serve several expansions. Every row
// but the last needs its trailing backslash, and a line comment between rows would swallow the
// rest of the list.
#define STRATAVUE_SETTINGS_STRINGS(X) \
    X(settingsAnalysis) \
    X(settingsWindowTitle) \
    X(settingsGeneral) \
    X(settingsAnalyzeOnOpen) \
    X(settingsFallbackProfile) \
    X(settingsFallbackFootnote) \
    X(settingsCustomProfile) \
    X(profileOverhangAngle) \
    X(profileBridgeLength) \
    X(profileIslandArea) \
    X(profileLayerTime) \
    X(profileWallSpeed) \
    X(profileVolumetricFlow) \
    X(settingsIntegrations) \
    X(settingsSpoolhaven) \
    X(settingsSpoolhavenFootnote) \
    X(settingsLivePrinters) \
    X(settingsLivePrintersEmpty) \
    X(settingsLivePrintersFootnote) \
    X(settingsLivePrinterAdd) \
    X(settingsLivePrinterName) \
    X(settingsLivePrinterHost) \
    X(settingsLivePrinterKind) \
    X(settingsLivePrinterKey) \
    X(settingsLivePrinterKeyCleartext) \
    X(settingsLivePrinterKeySaving) \
    X(settingsLivePrinterKeyStored) \
    X(settingsLivePrinterKeyRemoving) \
    X(settingsLivePrinterKeyRemoved) \
    X(settingsLivePrinterKeyNotRemoved) \
    X(settingsLivePrinterBadHost) \
    X(settingsLivePrinterHostPrompt) \
    X(settingsOnboardingSection) \
    X(settingsReplayOnboarding) \
    X(settingsPrinter) \
    X(settingsAppearance) \
    X(settingsLaunch) \
    X(settingsPrinterFootnote) \
    X(settingsCost) \
    X(settingsCurrency) \
    X(settingsSpoolPrice) \
    X(settingsSpoolWeight) \
    X(settingsEnergyPrice) \
    X(settingsPrinterPower)
// Turns the settingsCost row, for example, into STRATAVUE_APPSTRINGS_DECLARE(settingsCost), which
// the settings pages then use as AppStrings::settingsCost().
STRATAVUE_SETTINGS_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

} // namespace stratavue::AppStrings
