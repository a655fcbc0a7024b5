#pragma once
// Which scene graph draws the on-site window. The software one by default: the window is small and
// mostly still, it repaints only what changed (the banner's live dot, not the whole bar), and it
// loads no OpenGL driver. A Mesa driver (libLLVM, its shader compiler and renderer threads) stays
// bound to the display connection for the life of the process, so the scene could never be given
// back whole. QT_QUICK_BACKEND or QSG_RHI_BACKEND in the environment (for example
// QSG_RHI_BACKEND=opengl) hand the choice back to Qt.

class QQmlEngine;

namespace lumivo::ui {

// Before the first window. Safe to call more than once.
void chooseSceneRenderer();
// Whether the on-site scene is drawn in software (chosen here or asked for in the environment).
bool sceneDrawnInSoftware();
// Before the engine loads the root view: where the scene is drawn in software, two parts of the
// Material style that it draws wrongly are swapped for our own: the elevation shadow (a shader
// effect it cannot run, which leaves the raised control undrawn: Qt's file dialog, its menus and
// buttons) becomes a plain outline, and the file dialog's rows lose their ripple (drawn unclipped
// and out of place there) for a plain tint.
void adaptStyleToRenderer(QQmlEngine& engine);

} // namespace lumivo::ui
