#!/usr/bin/env python3
"""Writes PagoraLib's display panels (pagoralib/Resources/<name>.nib): one
panel per document base name and language of the sample, and the "Readme"
panel that serves a request without a panel of its own. The layout is the
same for all; titles and button titles are the language's. Run from the
repository's root after changing a title or the layout."""
import os
from xml.sax.saxutils import escape

# name: (panel title, Continue, Quit, Save, Print)
PANELS = {
    "Readme": ("Read Me", "Continue", "Quit", "Save…", "Print…"),
    "ReadMe_EN": ("Read Me", "Continue", "Quit", "Save…", "Print…"),
    "Licence_EN": ("Licence Agreement", "Agree", "Quit", "Save…", "Print…"),
    "ReadMe_DE": ("Bitte lesen", "Fortfahren", "Beenden", "Sichern…", "Drucken…"),
    "Licence_DE": ("Lizenzvertrag", "Annehmen", "Beenden", "Sichern…", "Drucken…"),
    "ReadMe_JA": ("お読みください", "続ける", "終了", "保存…", "プリント…"),
    "Licence_JA": ("使用許諾契約", "同意する", "終了", "保存…", "プリント…"),
}

# Content 560 x 440, y up from the bottom edge. Autoresizing: 18 = width and
# height, 1 = flexible left margin (stays at the right edge).
WIDTH, HEIGHT = 560, 440
SCROLL = "{{20, 60}, {520, 360}}"
BUTTONS = [  # (name, outlet, action, frame, autoresizing, key)
    ("save", "_saveButton", "saveDocument:", "{{20, 14}, {110, 32}}", 0, None),
    ("print", "_printButton", "printDocument:", "{{138, 14}, {110, 32}}", 0, None),
    ("quit", "_terminateButton", "terminateDisplay:", "{{312, 14}, {110, 32}}", 1, None),
    ("continue", "_continueButton", "continueDisplay:", "{{430, 14}, {110, 32}}", 1, "&#13;"),
]


def s(key, value):
    return f"<key>{key}</key><string>{value}</string>"


def panel(title, labels):
    buttons = []
    label_of = dict(zip(("continue", "quit", "save", "print"), labels))
    for name, _, _, frame, mask, key in BUTTONS:
        label = label_of[name]
        extra = s("KeyEquivalent", key) if key else ""
        buttons.append(
            f"        <dict>{s('Name', name)}{s('Class', 'NSButton')}{s('Title', escape(label))}"
            f"{s('Frame', frame)}<key>AutoresizingMask</key><integer>{mask}</integer>{extra}</dict>")
    connections = [
        f"    <dict>{s('Source', 'NSOwner')}{s('Outlet', '_displayPanel')}{s('Destination', 'panel')}</dict>",
        f"    <dict>{s('Source', 'NSOwner')}{s('Outlet', '_documentTextView')}{s('Destination', 'text')}</dict>",
    ]
    for name, outlet, action, *_ in BUTTONS:
        connections.append(f"    <dict>{s('Source', 'NSOwner')}{s('Outlet', outlet)}{s('Destination', name)}</dict>")
    for name, outlet, action, *_ in BUTTONS:
        connections.append(f"    <dict>{s('Source', name)}{s('Action', action)}{s('Target', 'NSOwner')}</dict>")
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- Written by scripts/gen-pagora-panels.py. -->
<plist version="1.0">
<dict>
  <key>Objects</key>
  <array>
    <dict>
      {s('Name', 'panel')}{s('Class', 'NSPanel')}
      {s('Title', escape(title))}
      {s('Frame', '{{200, 200}, {%d, %d}}' % (WIDTH, HEIGHT))}
      <key>StyleMask</key><integer>9</integer>
      <key>Views</key>
      <array>
        <dict>
          {s('Name', 'scroll')}{s('Class', 'NSScrollView')}{s('Frame', SCROLL)}
          <key>AutoresizingMask</key><integer>18</integer>
          <key>DocumentView</key>
          <dict>{s('Name', 'text')}{s('Class', 'NSTextView')}<key>Editable</key><false/><key>Selectable</key><true/></dict>
        </dict>
{chr(10).join(buttons)}
      </array>
    </dict>
  </array>
  <key>Connections</key>
  <array>
{chr(10).join(connections)}
  </array>
</dict>
</plist>
"""


def main():
    out = os.path.join("pagoralib", "Resources")
    os.makedirs(out, exist_ok=True)
    for name, (title, *labels) in PANELS.items():
        with open(os.path.join(out, name + ".nib"), "w", encoding="utf-8") as f:
            f.write(panel(title, labels))


if __name__ == "__main__":
    main()
