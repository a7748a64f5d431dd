/*
 * Builds the skin's complete palette from the colour constants in SkinPalette.h. Every listed role
 * is set to the same colours in the active, inactive and disabled groups, so an unfocused dialog
 * looks like a focused one. The disabled group differs only in greyed text, its base, dark, shadow
 * and highlight.
 */
#include "skin/SkinPalette.h"

#include <QColor>

namespace SkinPalette {

QPalette Colours()
{
    QPalette colours;
    const auto set = [&colours](QPalette::ColorGroup group, QPalette::ColorRole role, QRgb rgba) {
        // fromRgba keeps alpha, so kPlaceholderText stays half transparent.
        colours.setColor(group, role, QColor::fromRgba(rgba));
    };
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The disabled group takes the greyed variants below; the other two groups share one set
        // of colours.
        const bool disabled = group == QPalette::Disabled;
        set(group, QPalette::Window, kFace);
        set(group, QPalette::WindowText, disabled ? kDisabledText : kLabelText);
        set(group, QPalette::Base, disabled ? kFace : kEditBackground);
        set(group, QPalette::AlternateBase, kAlternateBase);
        set(group, QPalette::Text, disabled ? kDisabledText : kEditText);
        set(group, QPalette::PlaceholderText, kPlaceholderText);
        set(group, QPalette::Button, kFace);
        set(group, QPalette::ButtonText, disabled ? kDisabledText : kButtonText);
        set(group, QPalette::BrightText, kBrightText);
        set(group, QPalette::Light, kFaceLight);
        set(group, QPalette::Midlight, kFaceMidlight);
        set(group, QPalette::Mid, kFaceMid);
        set(group, QPalette::Dark, disabled ? kDisabledDark : kFaceDark);
        set(group, QPalette::Shadow, disabled ? kDisabledShadow : kFaceShadow);
        // The list's selection colours serve every selection of the skin.
        set(group, QPalette::Highlight, disabled ? kDisabledHighlight : kSelectedBackground);
        set(group, QPalette::HighlightedText, kSelectedText);
        set(group, QPalette::Link, kLinkNormal);
        set(group, QPalette::LinkVisited, kLinkVisited);
        set(group, QPalette::ToolTipBase, kToolTipBase);
        set(group, QPalette::ToolTipText, kToolTipText);
    }
    return colours;
}

} // namespace SkinPalette
