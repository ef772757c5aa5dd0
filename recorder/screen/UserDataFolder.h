#pragma once
// The folder of the user's own writable state: the settings file, the screen
// server's key, recordings and captures. It lies in the user's roaming
// application data ("%APPDATA%\TamoPresenter\"), so a program installed where
// the user cannot write keeps working; the program and its screen server
// find the same folder, the server through the environment it inherits.
#include <string>

inline constexpr char kUserDataFolderName[] = "TamoPresenter";

// With trailing backslash, created when missing; empty when the application
// data folder is unknown or the folder cannot be made.
std::string UserDataFolder();
