// The scenes and texture pages behind the front end: the title scene and the menu scene.
#pragma once

// -1 until the menus set it; the menu screens read it.
extern int g_menuState;

// Before the title screen: the title scene, its pages, the environment map and the title
// picture (pages 4-9), mirror mode off, a fade in from black.
void InitTitleScreen();
// Before the menus (and after a race is left): music stopped, the menu scene, texture pages
// 0-16 and their roles, lighting untinted.
void InitOptionStuff();
