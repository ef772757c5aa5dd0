/*
 * Fills one settings object with fixed values that differ from field to field, so a swapped or
 * dropped field shows in the written bytes; fields not set here keep what the constructor gave
 * them.
 */
#pragma once
// The settings values of the file fixtures; tests/app/settings_file.py
// builds the same record byte by byte.
#include "app/settings/AppSettings.h"

inline CAppSettings Sample()
{
    CAppSettings s;
    s.m_languageId = 0x0804;
    s.m_penColors[0] = 0x112233;
    s.m_penColors[1] = 0x445566;
    s.m_penColors[2] = 0x778899;
    s.m_penColors[3] = 0xAABBCC;
    s.m_penWidths[0] = 2;
    s.m_penWidths[1] = 7;
    s.m_penWidths[2] = 10;
    s.m_pageColor = 0x123456;
    // Escapes keep the text independent of the source file's encoding.
    s.m_pageName = L"Seite \u00e9\u4e2d";
    s.m_audioEnabled = false;
    s.m_cameraEnabled = true;
    s.m_audioDevice = L"Microphone (USB)";
    s.m_videoDevice = L"Camera \u00c4";
    s.m_videoWidth = 640;
    s.m_videoHeight = 480;
    s.m_recordNamePattern = L"D:\\Lessons\\class??.RVZ";
    s.m_annotationTimerMs = 15000;
    s.m_recentFiles = {"C:\\b\\two.WBX", "C:\\a\\one.WBX"};
    return s;
}
