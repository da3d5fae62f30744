#!/usr/bin/env python3
"""Writes the Win32 window's layout from the Designer files that lay out the Qt
window, so that both windows have one source for their controls, geometry,
captions, fonts, colours and stacking order.

    generate_layout.py --ids IDS.h --layout LAYOUT.h FORM.ui...

IDS.h holds each form's control IDs (the driver tests use them too);
LAYOUT.h holds each form's table of widgets, in the order the window creates
them. Both are written only when their text changes, so that an unchanged
.ui rebuilds nothing.
"""

import argparse
import pathlib
import sys
import xml.etree.ElementTree as ET

# Control IDs by the name's stem: 按钮3 is 1103. Stable across edits of the
# forms, and never 0xFFFF (a message box's text) or the dialog IDs 1-11.
ID_BASES = {"按钮": 1100, "编辑框": 1200, "标签": 1300, "分组框": 1400, "图片框": 1500}

KINDS = {
    "QLabel": "Label",
    "QGroupBox": "GroupBox",
    "QPushButton": "Button",
    "QPlainTextEdit": "Edit",
}

FACE = -2  # the system's face colour (a widget's own palette, unchanged)
NONE = -1  # no background of its own: what is beneath shows through


class FormError(Exception):
    pass


def prop(widget, name):
    return widget.find(f"property[@name='{name}']")


def text_of(widget, name):
    p = prop(widget, name)
    if p is None:
        return None
    s = p.find("string")
    return s.text or "" if s is not None else None


def rect_of(widget):
    r = prop(widget, "geometry").find("rect")
    return [int(r.find(k).text) for k in ("x", "y", "width", "height")]


def rgb(color):
    return tuple(int(color.find(c).text) for c in ("red", "green", "blue"))


def hex_rgb(c):
    return f"0x{c[0]:02X}{c[1]:02X}{c[2]:02X}"


def window_brush(widget):
    """The active Window role's brush: ("solid", rgb) or ("gradient", stops)."""
    p = prop(widget, "palette")
    if p is None:
        return None
    role = p.find("palette/active/colorrole[@role='Window']/brush")
    if role is None:
        return None
    gradient = role.find("gradient")
    if gradient is not None:
        if gradient.get("type") != "LinearGradient" or gradient.get("starty") != gradient.get("endy"):
            raise FormError("only horizontal linear gradients are drawn")
        stops = [(float(s.get("position")), rgb(s.find("color"))) for s in gradient.findall("gradientstop")]
        return ("gradient", stops)
    return ("solid", rgb(role.find("color")))


def widget_class(widget, custom):
    cls = widget.get("class")
    cls = custom.get(cls, cls)
    if cls not in KINDS:
        raise FormError(f"{widget.get('name')}: no Win32 control for {cls}")
    return KINDS[cls]


def control_id(name):
    for stem, base in ID_BASES.items():
        if name.startswith(stem) and name[len(stem):].isdigit():
            return base + int(name[len(stem):])
    raise FormError(f"{name}: no control ID for this name")


def icon_macro(path):
    # ":/icons/about.ico" is the program file's icon resource VANTREL_ICON_ABOUT.
    return "VANTREL_ICON_" + pathlib.PurePosixPath(path).stem.upper().replace("-", "_")


def read_form(path):
    root = ET.parse(path).getroot()
    custom = {c.find("class").text: c.find("extends").text for c in root.findall("customwidgets/customwidget")}
    top = root.find("widget")
    _, _, width, height = rect_of(top)
    form = {
        "name": top.get("name"),
        "title": text_of(top, "windowTitle"),
        "size": (width, height),
        "icon": None,
        "widgets": [],
    }
    icon = prop(top, "windowIcon")
    if icon is not None:
        form["icon"] = icon_macro(icon.find("iconset/normaloff").text)

    # Depth first in document order: Qt's stacking order, bottom to top
    # (children above their parent, later siblings above earlier ones).
    def walk(parent, ox, oy):
        for w in parent.findall("widget"):
            x, y, cw, ch = rect_of(w)
            kind = widget_class(w, custom)
            brush = window_brush(w)
            autofill = prop(w, "autoFillBackground")
            autofill = autofill is not None and autofill.find("bool").text == "true"
            fill, gradient = NONE, None
            if autofill:
                if brush is None:
                    fill = FACE
                elif brush[0] == "solid":
                    fill = brush[1]
                else:
                    gradient = brush[1]
            font = prop(w, "font")
            song = None
            if font is not None:
                family = font.find("font/family")
                size = font.find("font/pointsize")
                if family is not None:
                    if family.text not in ("宋体", "SimSun"):
                        raise FormError(f"{w.get('name')}: only SimSun is mapped, not {family.text}")
                    song = int(size.text) if size is not None else 9
            align = prop(w, "alignment")
            align = align.find("set").text if align is not None else ""
            pixmap = prop(w, "pixmap")
            frame_shape = prop(w, "frameShape")
            frame_shadow = prop(w, "frameShadow")
            sunken = (
                frame_shape is not None
                and frame_shape.find("enum").text == "QFrame::Panel"
                and frame_shadow is not None
                and frame_shadow.find("enum").text == "QFrame::Sunken"
            )
            default = prop(w, "default")
            form["widgets"].append(
                {
                    "name": w.get("name"),
                    "id": control_id(w.get("name")),
                    "kind": kind,
                    "rect": (ox + x, oy + y, cw, ch),
                    "text": text_of(w, {"GroupBox": "title", "Edit": "plainText"}.get(kind, "text")),
                    "song": song,
                    "fill": fill,
                    "gradient": gradient,
                    "sunken": sunken,
                    "center": "Qt::AlignCenter" in align or "Qt::AlignHCenter" in align,
                    "top": "Qt::AlignTop" in align,
                    "wrap": prop(w, "wordWrap") is not None and prop(w, "wordWrap").find("bool").text == "true",
                    "icon": icon_macro(pixmap.find("pixmap").text) if pixmap is not None else None,
                    "default": default is not None and default.find("bool").text == "true",
                }
            )
            walk(w, ox + x, oy + y)

    walk(top, 0, 0)
    painted = form["widgets"]

    def contains(outer, inner):
        ax, ay, aw, ah = outer
        bx, by, bw, bh = inner
        return ax <= bx and ay <= by and bx + bw <= ax + aw and by + bh <= ay + ah

    # What shows beneath each widget: the nearest widget below it, in
    # stacking order, that holds it and paints a background.
    for i, w in enumerate(painted):
        w["background"] = FACE
        for below in reversed(painted[:i]):
            if below["fill"] != NONE and contains(below["rect"], w["rect"]):
                w["background"] = below["fill"]
                break

    # Win32 stacks a parent's children in the order they are created, the
    # first on top, and moves the focus with Tab in that order. The controls
    # that take the focus come first, in the form's tab order; the rest
    # follow, top first. Nothing that takes the focus lies beneath another
    # widget, so the stacking stays Qt's.
    focusable = [w for w in painted if w["kind"] in ("Edit", "Button")]
    tabstops = [t.text for t in root.findall("tabstops/tabstop")]
    if tabstops:
        by_name = {w["name"]: w for w in painted}
        missing = {w["name"] for w in focusable} - set(tabstops)
        if missing:
            raise FormError(f"not in the tab order: {', '.join(sorted(missing))}")
        focusable = [by_name[n] for n in tabstops]
    for f in focusable:
        index = painted.index(f)
        for above in painted[index + 1 :]:
            if above["kind"] not in ("Edit", "Button") and overlaps(above["rect"], f["rect"]):
                raise FormError(f"{above['name']} lies above {f['name']}, which takes the focus")
    rest = [w for w in reversed(painted) if w["kind"] not in ("Edit", "Button")]
    form["created"] = focusable + rest
    return form


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def wide(s):
    # The sources are UTF-8; the compiler writes wide literals as UTF-16.
    if s is None:
        return "nullptr"
    return 'L"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def color(value):
    return {NONE: "NO_FILL", FACE: "FACE"}.get(value) if isinstance(value, int) else hex_rgb(value)


def namespace_of(form):
    names = {"MainWindow": "main_window", "AboutWindow": "about_window"}
    if form["name"] not in names:
        raise FormError(f"unknown form {form['name']}")
    return names[form["name"]]


def write_ids(forms, sources):
    lines = [
        f"// Generated from {', '.join(sources)} by win32/generate_layout.py: edit the forms, not this file.",
        "// The control IDs of the Win32 windows, for the windows and for the tests that drive them.",
        "#pragma once",
        "",
    ]
    for form in forms:
        lines.append(f"namespace vantrel::win32::{namespace_of(form)} {{")
        for w in sorted(form["widgets"], key=lambda w: w["id"]):
            lines.append(f"inline constexpr int {w['name']} = {w['id']};")
        lines.append(f"}}  // namespace vantrel::win32::{namespace_of(form)}")
        lines.append("")
    return "\n".join(lines)


def write_layout(forms, sources, ids_name):
    lines = [
        f"// Generated from {', '.join(sources)} by win32/generate_layout.py: edit the forms, not this file.",
        "// Each form's widgets in the order the window creates them: the controls",
        "// that take the focus in tab order, then the others from the top of the",
        "// stack down. Rectangles are in pixels at 96 dpi, in the form's client area.",
        "#pragma once",
        "",
        '#include "form.h"',
        f'#include "{ids_name}"',
        '#include "resource.h"',
        "",
    ]
    for form in forms:
        ns = namespace_of(form)
        lines.append(f"namespace vantrel::win32::{ns} {{")
        gradients = []
        for w in form["created"]:
            if w["gradient"]:
                stops = ", ".join(f"{{{p}f, {hex_rgb(c)}}}" for p, c in w["gradient"])
                lines.append(f"inline constexpr GradientStop GRADIENT_{w['id']}[] = {{{stops}}};")
                gradients.append(w["id"])
        lines.append("inline constexpr Widget WIDGETS[] = {")
        for w in form["created"]:
            x, y, cw, ch = w["rect"]
            gradient = f"GRADIENT_{w['id']}" if w["gradient"] else "{}"
            lines.append(
                f"    {{{wide(w['name'])}, {w['name']}, Kind::{w['kind']}, {{{x}, {y}, {cw}, {ch}}}, {wide(w['text'])},"
                f" {w['song'] or 0}, {color(w['fill'])}, {color(w['background'])}, {gradient},"
                f" {str(w['sunken']).lower()}, {str(w['center']).lower()}, {str(w['top']).lower()},"
                f" {str(w['wrap']).lower()}, {w['icon'] or 0}, {str(w['default']).lower()}}},"
            )
        lines.append("};")
        width, height = form["size"]
        lines.append(
            f"inline constexpr Form FORM = {{{wide(form['name'])}, {wide(form['title'])}, {width}, {height},"
            f" {form['icon'] or 0}, WIDGETS}};"
        )
        lines.append(f"}}  // namespace vantrel::win32::{ns}")
        lines.append("")
    return "\n".join(lines)


def write_if_changed(path, text):
    path = pathlib.Path(path)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ids", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("forms", nargs="+")
    args = parser.parse_args()
    try:
        forms = [read_form(f) for f in args.forms]
    except (FormError, AttributeError, ValueError) as e:
        print(f"generate_layout.py: {e}", file=sys.stderr)
        return 1
    sources = [pathlib.Path(f).name for f in args.forms]
    write_if_changed(args.ids, write_ids(forms, sources))
    write_if_changed(args.layout, write_layout(forms, sources, pathlib.Path(args.ids).name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
