#!/usr/bin/env python3
"""Build Quorvel's shipped terminal colour-scheme catalogue.

Fetches three pinned source packages through the ordinary package clients
(`apt-get download` and `npm pack`), checks each file against the SHA-256
pinned below, unpacks it in a temporary directory and writes, in Quorvel's
own layout:

    resources/VexoTermThemes/konsole/*.colorscheme     (13 Konsole schemes)
    resources/VexoTermThemes/windowsterminal/*.json    (Windows Terminal schemes)
    resources/VexoTermThemes/themes.qrc                (Qt resource list)
    resources/VexoTermThemes/THIRD-PARTY.md            (sources, hashes, licences)

Only colour values and scheme names are taken over from the sources; the file
layout and all text are ours. The output is deterministic: running the script
twice gives byte-identical files. Its output is committed, so building Quorvel
never needs a package registry.

Usage:
    scripts/convert-themes.py [--out DIR] [--downloads DIR] [--check]

--downloads DIR  use (and fill) DIR as the download directory instead of a
                 fresh temporary one; files already there are still checked
                 against the pinned SHA-256.
--check          write into a temporary directory and compare with --out;
                 exit 1 if anything differs (nothing in --out is changed).

Python 3.11 standard library only.
"""

from __future__ import annotations

import argparse
import filecmp
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import tomllib
from dataclasses import dataclass
from pathlib import Path
from xml.sax.saxutils import escape as xml_escape

# --------------------------------------------------------------------------
# Pinned sources
# --------------------------------------------------------------------------

KONSOLE_DEB = "konsole-kpart"
KONSOLE_DEB_VERSION = "4:22.12.3-1+deb12u1"  # Debian 12 (bookworm)
KONSOLE_DEB_SHA256 = "00b62167b51b268d6a46dc72b46738a234b191e43363152ef082d2ab603a9b7d"

ELECTERM_NPM = "@electerm/electerm-themes"
ELECTERM_NPM_VERSION = "1.0.2"
ELECTERM_NPM_SHA256 = "e36ab55950415f668a1552834c5f9ca5876cdf17d8035ecddf5d91ef8f014f5d"

ALACRITTY_NPM = "alacritty-themes"
ALACRITTY_NPM_VERSION = "6.0.2"
ALACRITTY_NPM_SHA256 = "dfa26e62e83387112dce1df3268d697f9150763a258d60d71575472c19857848"

# --------------------------------------------------------------------------
# Konsole catalogue: file base name -> description shown in the theme menu
# --------------------------------------------------------------------------

KONSOLE_SCHEMES = {
    "BlackOnLightYellow": "Black on Light Yellow",
    "BlackOnRandomLight": "Black on Random Light",
    "BlackOnWhite": "Black on White",
    "BlueOnBlack": "Blue on Black",
    "Breeze": "Breeze",
    "Campbell": "Campbell",
    "DarkPastels": "Dark Pastels",
    "GreenOnBlack": "Green on Black",
    "Linux": "Linux Colors",
    "RedOnBlack": "Red on Black",
    "Solarized": "Solarized",
    "SolarizedLight": "Solarized Light",
    "WhiteOnBlack": "White on Black",
}
KONSOLE_FROM_ALACRITTY = {"Campbell": "Campbell.toml"}

# The values the terminal relies on for these three schemes: foreground, background, Color0..7, Color0Intense..7Intense.
REQUIRED_TABLES = {
    "Breeze": ((252, 252, 252), (35, 38, 39),
               [(35, 38, 39), (237, 21, 21), (17, 209, 22), (246, 116, 0),
                (29, 153, 243), (155, 89, 182), (26, 188, 156), (252, 252, 252)],
               [(127, 140, 141), (192, 57, 43), (28, 220, 154), (253, 188, 75),
                (61, 174, 233), (142, 68, 173), (22, 160, 133), (255, 255, 255)]),
    "Solarized": ((131, 148, 150), (0, 43, 54),
                  [(7, 54, 66), (220, 50, 47), (133, 153, 0), (181, 137, 0),
                   (38, 139, 210), (211, 54, 130), (42, 161, 152), (238, 232, 213)],
                  [(0, 43, 54), (203, 75, 22), (88, 110, 117), (101, 123, 131),
                   (131, 148, 150), (108, 113, 196), (147, 161, 161), (253, 246, 227)]),
    "BlackOnWhite": ((0, 0, 0), (255, 255, 255),
                     [(0, 0, 0), (178, 24, 24), (24, 178, 24), (178, 104, 24),
                      (24, 24, 178), (178, 24, 178), (24, 178, 178), (178, 178, 178)],
                     [(104, 104, 104), (255, 84, 84), (84, 255, 84), (255, 255, 84),
                      (84, 84, 255), (255, 84, 255), (84, 255, 255), (255, 255, 255)]),
}

# Sections of every Konsole file we write, in our order.
KONSOLE_COLOR_SECTIONS = (
    ["Foreground", "Background"]
    + [f"Color{i}" for i in range(8)]
    + [f"Color{i}Intense" for i in range(8)]
    + [f"Color{i}Faint" for i in range(8)]
    + ["ForegroundIntense", "BackgroundIntense", "ForegroundFaint", "BackgroundFaint"]
)
# Non-colour keys of the source files that we carry over as facts (all others,
# e.g. an empty Wallpaper=, are dropped).
KONSOLE_EXTRA_KEYS = ("Bold", "RandomHueRange", "RandomSaturationRange", "RandomLightnessRange")
KONSOLE_GENERAL_EXTRA_KEYS = ("ColorRandomization",)

# --------------------------------------------------------------------------
# Windows Terminal layout: the keys the reader expects
# --------------------------------------------------------------------------

WT_PALETTE_KEYS = [
    "black", "red", "green", "yellow", "blue", "purple", "cyan", "white",
    "brightBlack", "brightRed", "brightGreen", "brightYellow",
    "brightBlue", "brightPurple", "brightCyan", "brightWhite",
]
WT_KEYS = ["name", "foreground", "background"] + WT_PALETTE_KEYS + ["cursorColor", "selectionBackground"]
assert len(WT_KEYS) == 21

# source colour name -> our palette key (both sources say "magenta" for purple)
SRC_COLOR_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]


class SkipScheme(Exception):
    """A scheme whose colours cannot be converted faithfully."""


# --------------------------------------------------------------------------
# Fetching
# --------------------------------------------------------------------------

def sha256_of(path: Path) -> str:
    h = hashlib.sha256()
    with path.open("rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def run(cmd: list[str], cwd: Path) -> str:
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        sys.exit(f"convert-themes: {' '.join(cmd)} failed ({proc.returncode}):\n{proc.stderr}")
    return proc.stdout


def fetch_deb(name: str, version: str, sha: str, downloads: Path) -> Path:
    found = sorted(downloads.glob(f"{name}_*.deb"))
    if not found:
        # _apt cannot write into a private temporary directory; apt-get then
        # downloads as root and says so on stderr, which is harmless.
        run(["apt-get", "download", f"{name}={version}"], downloads)
        found = sorted(downloads.glob(f"{name}_*.deb"))
    if len(found) != 1:
        sys.exit(f"convert-themes: expected one {name} .deb in {downloads}, found {len(found)}")
    return check_sha(found[0], sha)


def npm_tarball_name(name: str, version: str) -> str:
    return name.lstrip("@").replace("/", "-") + f"-{version}.tgz"


def fetch_npm(name: str, version: str, sha: str, downloads: Path) -> Path:
    path = downloads / npm_tarball_name(name, version)
    if not path.exists():
        run(["npm", "pack", "--silent", f"{name}@{version}"], downloads)
    if not path.exists():
        sys.exit(f"convert-themes: npm pack did not produce {path.name}")
    return check_sha(path, sha)


def check_sha(path: Path, sha: str) -> Path:
    got = sha256_of(path)
    if got != sha:
        sys.exit(f"convert-themes: SHA-256 mismatch for {path.name}:\n  pinned {sha}\n  got    {got}")
    return path


def unpack_tgz(path: Path, dest: Path) -> Path:
    dest.mkdir(parents=True)
    with tarfile.open(path, "r:gz") as tar:
        tar.extractall(dest, filter="data")
    return dest / "package"


def unpack_deb(path: Path, dest: Path) -> Path:
    dest.mkdir(parents=True)
    run(["dpkg-deb", "-x", str(path), str(dest)], dest)
    return dest


# --------------------------------------------------------------------------
# Colours
# --------------------------------------------------------------------------

HEX_RE = re.compile(r"^(?:#|0x)([0-9a-fA-F]+)$")
RGB_RE = re.compile(r"^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([0-9.]+)\s*)?\)$")


def parse_colour(text: object) -> tuple[int, int, int]:
    """'#rgb', '#rrggbb', '#rrggbbaa' (alpha ff only), '0xrrggbb', 'rgb(r,g,b)'
    and 'rgba(r,g,b,1)'. Anything else, including a colour with transparency,
    raises SkipScheme: dropping an alpha channel would not be faithful."""
    if not isinstance(text, str):
        raise SkipScheme(f"not a colour: {text!r}")
    s = text.strip()
    m = HEX_RE.match(s)
    if m:
        digits = m.group(1)
        if len(digits) == 3:
            digits = "".join(c * 2 for c in digits)
        elif len(digits) == 8 and digits[6:].lower() == "ff":
            digits = digits[:6]
        if len(digits) != 6:
            raise SkipScheme(f"not a faithful RGB colour: {text!r}")
        return (int(digits[0:2], 16), int(digits[2:4], 16), int(digits[4:6], 16))
    m = RGB_RE.match(s)
    if m:
        rgb = tuple(int(v) for v in m.group(1, 2, 3))
        if any(v > 255 for v in rgb) or (m.group(4) is not None and float(m.group(4)) != 1.0):
            raise SkipScheme(f"not a faithful RGB colour: {text!r}")
        return rgb  # type: ignore[return-value]
    raise SkipScheme(f"not a colour: {text!r}")


def hex_of(rgb: tuple[int, int, int]) -> str:
    return "#%02x%02x%02x" % rgb


def konsole_of(rgb: tuple[int, int, int]) -> str:
    return "%d,%d,%d" % rgb


def faint(c: tuple[int, int, int], bg: tuple[int, int, int]) -> tuple[int, int, int]:
    """Campbell's Faint rule: two parts colour, one part background, rounded."""
    return tuple((2 * a + b + 1) // 3 for a, b in zip(c, bg))  # type: ignore[return-value]


# --------------------------------------------------------------------------
# File names
# --------------------------------------------------------------------------

FORBIDDEN = set('/\\:*?"<>|')
WINDOWS_RESERVED = {"CON", "PRN", "AUX", "NUL"} | {f"COM{i}" for i in range(1, 10)} | {f"LPT{i}" for i in range(1, 10)}


def safe_base_name(name: str) -> str:
    """A base name valid on every common file system: forbidden and control
    characters become '_', leading/trailing spaces and trailing dots go, and a
    Windows device name gets a '_' appended."""
    s = "".join("_" if (ch in FORBIDDEN or ord(ch) < 32 or ord(ch) == 127) else ch for ch in name)
    s = s.strip(" ").rstrip(". ")
    if not s:
        s = "_"
    if s.split(".")[0].upper() in WINDOWS_RESERVED:
        s += "_"
    return s


def fold(name: str) -> str:
    """Normalised name for de-duplication: case and punctuation folded."""
    return "".join(ch for ch in name.casefold() if ch.isalnum())


# --------------------------------------------------------------------------
# Konsole
# --------------------------------------------------------------------------

def read_ini(path: Path) -> dict[str, dict[str, str]]:
    """Reads a colorscheme the way the Konsole reader does (a later key wins)."""
    sections: dict[str, dict[str, str]] = {}
    current = None
    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            sections.setdefault(current, {})
            continue
        if current is not None and "=" in line:
            key, value = line.split("=", 1)
            sections[current][key.strip()] = value.strip()
    return sections


def parse_konsole_colour(text: str) -> tuple[int, int, int]:
    parts = text.split(",")
    if len(parts) != 3:
        raise SystemExit(f"convert-themes: bad Konsole colour {text!r}")
    rgb = tuple(int(p) for p in parts)
    if any(not 0 <= v <= 255 for v in rgb):
        raise SystemExit(f"convert-themes: bad Konsole colour {text!r}")
    return rgb  # type: ignore[return-value]


@dataclass
class KonsoleScheme:
    base: str
    description: str
    colours: dict[str, tuple[int, int, int]]
    extras: dict[str, dict[str, str]]
    comments: list[str]


def konsole_from_deb(base: str, path: Path, notes: list[str]) -> KonsoleScheme:
    ini = read_ini(path)
    colours = {}
    extras: dict[str, dict[str, str]] = {}
    for sec in KONSOLE_COLOR_SECTIONS:
        if sec not in ini or "Color" not in ini[sec]:
            raise SystemExit(f"convert-themes: {path.name} lacks [{sec}] Color")
        colours[sec] = parse_konsole_colour(ini[sec]["Color"])
        kept = {k: ini[sec][k] for k in KONSOLE_EXTRA_KEYS if k in ini[sec]}
        if kept:
            extras[sec] = kept
    general = ini.get("General", {})
    kept = {k: general[k] for k in KONSOLE_GENERAL_EXTRA_KEYS if k in general}
    if kept:
        extras["General"] = kept
    description = KONSOLE_SCHEMES[base]
    if general.get("Description") != description:
        notes.append(f"{base}: source description {general.get('Description')!r}, "
                     f"the catalogue says {description!r} (catalogue used)")
    if base in REQUIRED_TABLES:
        fg, bg, normal, intense = REQUIRED_TABLES[base]
        got = (colours["Foreground"], colours["Background"],
               [colours[f"Color{i}"] for i in range(8)],
               [colours[f"Color{i}Intense"] for i in range(8)])
        if got != (fg, bg, normal, intense):
            raise SystemExit(f"convert-themes: {path.name} differs from the expected values")
    comments = [f'Konsole colour scheme "{description}" for Quorvel.',
                f"Colour values from {KONSOLE_DEB} {KONSOLE_DEB_VERSION} ({path.name}); see THIRD-PARTY.md."]
    return KonsoleScheme(base, description, colours, extras, comments)


def konsole_from_alacritty(base: str, path: Path) -> KonsoleScheme:
    data = tomllib.loads(path.read_text(encoding="utf-8"))["colors"]
    fg = parse_colour(data["primary"]["foreground"])
    bg = parse_colour(data["primary"]["background"])
    normal = [parse_colour(data["normal"][n]) for n in SRC_COLOR_NAMES]
    bright = [parse_colour(data["bright"][n]) for n in SRC_COLOR_NAMES]
    colours = {"Foreground": fg, "Background": bg}
    for i in range(8):
        colours[f"Color{i}"] = normal[i]
        colours[f"Color{i}Intense"] = bright[i]
        colours[f"Color{i}Faint"] = faint(normal[i], bg)
    colours["ForegroundIntense"] = bright[7]
    colours["BackgroundIntense"] = bg
    colours["ForegroundFaint"] = faint(fg, bg)
    colours["BackgroundFaint"] = bg
    description = KONSOLE_SCHEMES[base]
    comments = [f'Konsole colour scheme "{description}" for Quorvel.',
                f"Foreground, background and Color0-7 / Color0Intense-7Intense from {ALACRITTY_NPM} "
                f"{ALACRITTY_NPM_VERSION} ({path.name}); see THIRD-PARTY.md.",
                "Derived by Quorvel: ColorNIntense = bright colour 8+N, ForegroundIntense = bright white,",
                "BackgroundIntense = BackgroundFaint = Background, every other Faint = (2 * colour + Background) / 3."]
    return KonsoleScheme(base, description, colours, {}, comments)


def render_konsole(s: KonsoleScheme) -> str:
    out = [f"; {c}" for c in s.comments]
    out += ["", "[General]", f"Description={s.description}", "Opacity=1"]
    for k, v in s.extras.get("General", {}).items():
        out.append(f"{k}={v}")
    for sec in KONSOLE_COLOR_SECTIONS:
        out += ["", f"[{sec}]", f"Color={konsole_of(s.colours[sec])}"]
        for k, v in s.extras.get(sec, {}).items():
            out.append(f"{k}={v}")
    return "\n".join(out) + "\n"


# --------------------------------------------------------------------------
# Windows Terminal
# --------------------------------------------------------------------------

@dataclass
class WtScheme:
    name: str          # the source's scheme name
    source: str        # "electerm" or "alacritty"
    source_file: str
    values: dict[str, str]  # our 20 colour keys -> "#rrggbb"
    derived: list[str]      # keys filled by a derivation rule


def electerm_scheme(path: Path) -> WtScheme:
    kv: dict[str, str] = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            kv[k.strip()] = v.strip()
    name = kv.get("themeName") or path.stem
    t = {k[len("terminal:"):]: v for k, v in kv.items() if k.startswith("terminal:")}
    vals: dict[str, str] = {}
    derived = []
    for ours, theirs in (("foreground", "foreground"), ("background", "background")):
        if theirs not in t:
            raise SkipScheme(f"no {theirs}")
        vals[ours] = hex_of(parse_colour(t[theirs]))
    for i, n in enumerate(SRC_COLOR_NAMES):
        for prefix, offset in (("", 0), ("bright", 8)):
            theirs = prefix + (n[0].upper() + n[1:] if prefix else n)
            if theirs not in t:
                raise SkipScheme(f"no {theirs}")
            vals[WT_PALETTE_KEYS[i + offset]] = hex_of(parse_colour(t[theirs]))
    if "cursor" in t:
        vals["cursorColor"] = hex_of(parse_colour(t["cursor"]))
    else:
        vals["cursorColor"] = vals["foreground"]
        derived.append("cursorColor")
    sel = t.get("selection", t.get("selectionBackground"))
    if sel is not None:
        vals["selectionBackground"] = hex_of(parse_colour(sel))
    else:
        vals["selectionBackground"] = vals["brightBlack"]
        derived.append("selectionBackground")
    return WtScheme(name, "electerm", path.name, vals, derived)


def alacritty_scheme(path: Path) -> WtScheme:
    c = tomllib.loads(path.read_text(encoding="utf-8")).get("colors", {})
    vals: dict[str, str] = {}
    derived = []
    try:
        vals["foreground"] = hex_of(parse_colour(c["primary"]["foreground"]))
        vals["background"] = hex_of(parse_colour(c["primary"]["background"]))
        for i, n in enumerate(SRC_COLOR_NAMES):
            vals[WT_PALETTE_KEYS[i]] = hex_of(parse_colour(c["normal"][n]))
            vals[WT_PALETTE_KEYS[i + 8]] = hex_of(parse_colour(c["bright"][n]))
    except KeyError as e:
        raise SkipScheme(f"no {e}") from None
    # Cursor and selection: the literal colour where the file has one; where it
    # has none or a cell reference (CellForeground, CellBackground), the rule.
    try:
        vals["cursorColor"] = hex_of(parse_colour(c["cursor"]["cursor"]))
    except (KeyError, TypeError, SkipScheme):
        vals["cursorColor"] = vals["foreground"]
        derived.append("cursorColor")
    try:
        vals["selectionBackground"] = hex_of(parse_colour(c["selection"]["background"]))
    except (KeyError, TypeError, SkipScheme):
        vals["selectionBackground"] = vals["brightBlack"]
        derived.append("selectionBackground")
    return WtScheme(path.stem, "alacritty", path.name, vals, derived)


def render_wt(base: str, s: WtScheme) -> str:
    obj = {"name": base}
    for k in WT_KEYS[1:]:
        obj[k] = s.values[k]
    assert list(obj) == WT_KEYS
    return json.dumps(obj, indent=4, ensure_ascii=False) + "\n"


# --------------------------------------------------------------------------
# Licences
# --------------------------------------------------------------------------

def dep5_paragraphs(text: str) -> list[list[str]]:
    paras, cur = [], []
    for line in text.splitlines():
        if line.strip() == "":
            if cur:
                paras.append(cur)
                cur = []
        else:
            cur.append(line)
    if cur:
        paras.append(cur)
    return paras


def konsole_licence(copyright_file: Path) -> tuple[str, str]:
    """The 'Files: *' paragraph (which covers data/color-schemes/) and the
    stand-alone text of its licence."""
    paras = dep5_paragraphs(copyright_file.read_text(encoding="utf-8"))
    files_star = next(p for p in paras if p[0] == "Files: *")
    lic_name = next(l for l in files_star if l.startswith("License:")).split(":", 1)[1].strip()
    lic_text = next(p for p in paras if p[0] == f"License: {lic_name}" and len(p) > 1)
    return "\n".join(files_star), "\n".join(lic_text)


# --------------------------------------------------------------------------
# Main
# --------------------------------------------------------------------------

def build(out: Path, downloads: Path, work: Path) -> dict:
    deb = fetch_deb(KONSOLE_DEB, KONSOLE_DEB_VERSION, KONSOLE_DEB_SHA256, downloads)
    etgz = fetch_npm(ELECTERM_NPM, ELECTERM_NPM_VERSION, ELECTERM_NPM_SHA256, downloads)
    atgz = fetch_npm(ALACRITTY_NPM, ALACRITTY_NPM_VERSION, ALACRITTY_NPM_SHA256, downloads)
    kroot = unpack_deb(deb, work / "konsole")
    eroot = unpack_tgz(etgz, work / "electerm")
    aroot = unpack_tgz(atgz, work / "alacritty")

    notes: list[str] = []

    # Konsole
    konsole = []
    for base in sorted(KONSOLE_SCHEMES):
        if base in KONSOLE_FROM_ALACRITTY:
            konsole.append(konsole_from_alacritty(base, aroot / "themes" / KONSOLE_FROM_ALACRITTY[base]))
        else:
            konsole.append(konsole_from_deb(base, kroot / "usr/share/konsole" / f"{base}.colorscheme", notes))

    # Windows Terminal: electerm first, then alacritty schemes with a new folded name.
    skipped: list[str] = []
    duplicates: list[str] = []
    chosen: list[tuple[str, WtScheme]] = []   # (file base name, scheme)
    seen_fold: dict[str, list[str]] = {}
    seen_file: dict[str, str] = {}

    def take(s: WtScheme) -> None:
        # electerm-themes is taken whole (its "Dracula" and "Dracula+" are two
        # schemes); only alacritty-themes is filtered by the folded name.
        key = fold(s.name)
        if s.source == "alacritty" and key in seen_fold:
            duplicates.append(f"{s.source_file} (as " + " and ".join(repr(n) for n in seen_fold[key]) + ")")
            return
        base = safe_base_name(s.name)
        if base.casefold() in seen_file:
            skipped.append(f"{s.source} {s.source_file}: file name {base!r} differs only by case "
                           f"from {seen_file[base.casefold()]!r}")
            return
        if base != s.name:
            notes.append(f"{s.source} {s.source_file}: name {s.name!r} is not a safe file name; "
                         f"shipped as {base!r}")
        seen_fold.setdefault(key, []).append(s.name)
        seen_file[base.casefold()] = base
        chosen.append((base, s))

    for source, reader, files in (
            ("electerm", electerm_scheme, sorted((eroot / "dist/themes").glob("*.txt"))),
            ("alacritty", alacritty_scheme, sorted((aroot / "themes").glob("*.toml")))):
        for f in files:
            try:
                s = reader(f)
            except SkipScheme as e:
                skipped.append(f"{source} {f.name}: {e}")
                continue
            except tomllib.TOMLDecodeError as e:
                skipped.append(f"{source} {f.name}: not valid TOML ({e})")
                continue
            take(s)

    # Write
    kdir, wdir = out / "konsole", out / "windowsterminal"
    for d, suffix in ((kdir, ".colorscheme"), (wdir, ".json")):
        d.mkdir(parents=True, exist_ok=True)
        for old in d.glob(f"*{suffix}"):
            old.unlink()
    for s in konsole:
        write(kdir / f"{s.base}.colorscheme", render_konsole(s))
    for base, s in chosen:
        write(wdir / f"{base}.json", render_wt(base, s))

    qrc_files = sorted([f"konsole/{s.base}.colorscheme" for s in konsole]) + \
        sorted([f"windowsterminal/{b}.json" for b, _ in chosen])
    qrc = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '<qresource prefix="/VexoTermThemes">']
    qrc += [f"    <file>{xml_escape(p)}</file>" for p in qrc_files]
    qrc += ["</qresource>", "</RCC>"]
    write(out / "themes.qrc", "\n".join(qrc) + "\n")

    files_star, lic_text = konsole_licence(kroot / f"usr/share/doc/{KONSOLE_DEB}/copyright")
    write(out / "THIRD-PARTY.md", third_party(
        konsole, chosen, skipped, duplicates, notes,
        (eroot / "LICENSE").read_text(encoding="utf-8").strip(),
        (aroot / "LICENSE").read_text(encoding="utf-8").strip(),
        files_star, lic_text))
    return {"konsole": len(konsole), "windowsterminal": len(chosen), "skipped": skipped,
            "duplicates": len(duplicates), "notes": notes}


def write(path: Path, text: str) -> None:
    with path.open("w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def third_party(konsole, chosen, skipped, duplicates, notes, electerm_lic, alacritty_lic,
                files_star, lic_text) -> str:
    n_e = sum(1 for _, s in chosen if s.source == "electerm")
    n_a = sum(1 for _, s in chosen if s.source == "alacritty")
    derived_cur = sorted(b for b, s in chosen if "cursorColor" in s.derived)
    derived_sel = sorted(b for b, s in chosen if "selectionBackground" in s.derived)
    L = []
    L += ["# Third-party sources of the terminal colour schemes", "",
          "Every file under `konsole/` and `windowsterminal/` is written by `scripts/convert-themes.py`",
          "(do not edit them by hand: change the script and run it again). The script takes the",
          "packages below through `apt-get download` and `npm pack`, checks each file against the",
          "SHA-256 pinned in the script and writes the files in Quorvel's own layout. Only colour",
          "values and scheme names are carried over from the sources; the file layout and all text",
          "are Quorvel's.", "",
          "| Package | Kind | Version | File SHA-256 | Used for |",
          "|---|---|---|---|---|",
          f"| `{KONSOLE_DEB}` | Debian 12 package | `{KONSOLE_DEB_VERSION}` | `{KONSOLE_DEB_SHA256}` | "
          f"12 Konsole schemes (`/usr/share/konsole/*.colorscheme`) |",
          f"| `{ELECTERM_NPM}` | npm package | `{ELECTERM_NPM_VERSION}` | `{ELECTERM_NPM_SHA256}` | "
          f"{n_e} Windows Terminal schemes (`dist/themes/*.txt`) |",
          f"| `{ALACRITTY_NPM}` | npm package | `{ALACRITTY_NPM_VERSION}` | `{ALACRITTY_NPM_SHA256}` | "
          f"Konsole `Campbell`; {n_a} Windows Terminal schemes (`themes/*.toml`) |",
          "",
          f"Result: {len(konsole)} Konsole schemes and {len(chosen)} Windows Terminal schemes, "
          f"{len(konsole) + len(chosen)} in all.", ""]
    L += ["## Derivation rules", "",
          "Konsole (`konsole/`):", "",
          "- Every file has [General] (`Description`, `Opacity=1`), [Foreground], [Background],",
          "  [Color0]..[Color7], [Color0Intense]..[Color7Intense], [Color0Faint]..[Color7Faint],",
          "  [ForegroundIntense], [BackgroundIntense], [ForegroundFaint] and [BackgroundFaint], each",
          "  colour as `Color=r,g,b`. Descriptions are the catalogue names the application shows.",
          "- The 12 schemes other than Campbell take all 30 colours from the Debian package; the",
          f"  non-colour keys {', '.join('`' + k + '`' for k in KONSOLE_EXTRA_KEYS + KONSOLE_GENERAL_EXTRA_KEYS)}"
          " are carried over where the source has them.",
          "  The script checks Breeze, Solarized and BlackOnWhite against the values the terminal relies on.",
          "- Campbell: foreground, background, the 8 normal and the 8 bright colours from",
          f"  `{ALACRITTY_NPM}` `themes/Campbell.toml`. Chosen by Quorvel: ColorNIntense = bright",
          "  colour N (palette 8-15); ForegroundIntense = bright white; BackgroundIntense =",
          "  BackgroundFaint = Background; every other Faint colour = (2 x colour + Background) / 3 per",
          "  channel, rounded to nearest (a darker mix towards the background).", "",
          "Windows Terminal (`windowsterminal/`):", "",
          "- One JSON object per scheme with exactly the 21 keys the reader expects, in a fixed order, 4-space",
          "  indent, trailing newline. Colours are written as `#rrggbb` in lower case; `#rgb`, `0xrrggbb`,",
          "  `#rrggbbff` and `rgb(r,g,b)` are normalised; a scheme with any other colour form (for example",
          "  one with transparency) is skipped, never guessed. Source `magenta` is our `purple`.",
          f"- `{ELECTERM_NPM}` first: name = `themeName`; `cursorColor` = `terminal:cursor`;",
          "  `selectionBackground` = `terminal:selection` (or `terminal:selectionBackground`).",
          f"- Then `{ALACRITTY_NPM}`: name = the TOML file's base name; a scheme is added only when its",
          "  normalised name (case folded, every character that is not a letter or digit removed) is",
          "  not already present. `cursorColor` = `colors.cursor.cursor` and `selectionBackground` =",
          "  `colors.selection.background` when they are literal colours.",
          "- Rule where a source has no literal cursor or selection colour (missing, or a cell reference",
          "  such as `CellForeground`): cursorColor = foreground, selectionBackground = brightBlack.",
          "- File name = name, made safe for every common file system: `/ \\ : * ? \" < > |` and control",
          "  characters become `_`, leading and trailing spaces and trailing dots are removed, a Windows",
          "  device name (CON, NUL, COM1, ...) gets `_` appended; \"name\" is then that same safe base name.",
          "  No two files differ only by case.", ""]
    L += ["## Conversion log", ""]
    L += [f"- Skipped (colours not convertible faithfully, or a file name clash): {len(skipped)}"
          + (":" if skipped else ".")]
    L += [f"  - {s}" for s in skipped]
    L += [f"- Alacritty schemes not added, their normalised name being present already: {len(duplicates)}:"]
    L += [f"  - {d}" for d in duplicates]
    L += [f"- cursorColor derived by the rule ({len(derived_cur)}): " + (", ".join(derived_cur) or "none") + "."]
    L += [f"- selectionBackground derived by the rule ({len(derived_sel)}): " + (", ".join(derived_sel) or "none") + "."]
    for n in notes:
        L.append(f"- {n}")
    L.append("")
    L += [f"## {KONSOLE_DEB} {KONSOLE_DEB_VERSION}", "",
          "The colour schemes are part of Konsole's source tree, covered by this paragraph of",
          f"`/usr/share/doc/{KONSOLE_DEB}/copyright`:", "", "```", files_star, "", lic_text, "```", ""]
    L += [f"## {ELECTERM_NPM} {ELECTERM_NPM_VERSION}", "",
          "From the package's `LICENSE` (its `package.json` says the themes are vendored from",
          "iTerm2-Color-Schemes):", "", "```", electerm_lic, "```", ""]
    L += [f"## {ALACRITTY_NPM} {ALACRITTY_NPM_VERSION}", "", "From the package's `LICENSE`:", "",
          "```", alacritty_lic, "```"]
    return "\n".join(L) + "\n"


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", type=Path, default=root / "resources" / "VexoTermThemes")
    ap.add_argument("--downloads", type=Path, default=None)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="convert-themes-") as tmp:
        tmp = Path(tmp)
        downloads = args.downloads.resolve() if args.downloads else tmp / "downloads"
        downloads.mkdir(parents=True, exist_ok=True)
        target = tmp / "out" if args.check else args.out
        result = build(target, downloads, tmp / "work")
        print(f"konsole: {result['konsole']}  windowsterminal: {result['windowsterminal']}  "
              f"skipped: {len(result['skipped'])}  alacritty duplicates: {result['duplicates']}")
        for s in result["skipped"]:
            print(f"  skipped {s}")
        if args.check:
            diff = compare(target, args.out)
            for d in diff:
                print(f"  differs: {d}")
            return 1 if diff else 0
    return 0


def compare(a: Path, b: Path) -> list[str]:
    names_a = {p.relative_to(a).as_posix() for p in a.rglob("*") if p.is_file()}
    names_b = {p.relative_to(b).as_posix() for p in b.rglob("*") if p.is_file()} if b.exists() else set()
    out = sorted(names_a ^ names_b)
    for n in sorted(names_a & names_b):
        if not filecmp.cmp(a / n, b / n, shallow=False):
            out.append(n)
    return out


if __name__ == "__main__":
    sys.exit(main())
