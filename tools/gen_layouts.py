#!/usr/bin/env python3
"""Writes assets/layouts/screens.json: every screen's placed controls.

The ten level screens and win screens share one arrangement with their own
instance names, so they are generated here instead of written out by hand.
Run from the repository root: tools/gen_layouts.py
"""
import json
import pathlib

LETTERS = "abcdefghij"

# Per level: drive buttons, score, time, turbo, replay, menu, more games (level screen);
# shown score, time, stars, next, select level, more games (win screen).
LEVEL_NAMES = [
    ("", "score_t", "timer_txt", "trb", "rep1", "play1bt", "more3"),
    ("2", "score_ta", "timer_txt1", "trb1", "rep2", "play2bt", "more5"),
    ("3", "score_tb", "timer_txt2", "trb2", "rep3", "playbt3", "more7"),
    ("4", "score_tc", "timer_txt3", "trb3", "rep4", "playbt4", "more9"),
    ("5", "score_td", "timer_txt4", "trb4", "rep5", "playbt5", "more11"),
    ("6", "score_te", "timer_txt5", "trb5", "rep6", "playbt6", "more13"),
    ("7", "score_tf", "timer_txt6", "trb6", "rep7", "playbt7", "more15"),
    ("8", "score_tg", "timer_txt7", "trb7", "rep8", "playbt8", "more17"),
    ("9", "score_th", "timer_txt8", "trb8", "rep9", "playbt9", "more19"),
    ("10", "score_ti", "timer_txt9", "trb9", "rep10", "playbt10", "more21"),
]
WIN_NAMES = [
    ("score_t1", "timerc1c", "", "nxt_btn", "select_level", "more4"),
    ("score_t1a", "timerc1a", "1", "nxt_btn1", "select_level1", "more6"),
    ("score_t1b", "timerc1b", "2", "nxt_btn4l", "select_level3", "more8"),
    ("score_t1c", "timerc1d", "3", "nxt_btn4", "select_level4", "more10"),
    ("score_t1d", "timerc1e", "4", "nxt_btn6", "select_level6", "more12"),
    ("score_t1e", "timerc1f", "5", "nxt_btn7", "select_level7", "more14"),
    ("score_t1f", "timerc1g", "6", "nxt_btn8", "select_level8", "more16"),
    ("score_t1g", "timerc1h", "7", "nxt_btn9", "select_level9", "more18"),
    ("score_t1h", "timerc1i", "8", "nxt_btn10", "select_level10", "more20"),
    ("score_t1i", "timerc1j", "9", "playbtf", "select_level11", "more22"),
]


def c(kind, name, art, x, y, w, h, visible=True, text=None, children=None, extra=False):
    node = {"kind": kind, "name": name, "art": art, "x": x, "y": y, "w": w, "h": h}
    if not visible:
        node["visible"] = False
    if extra:
        node["extra"] = extra
    if text is not None:
        node["text"] = text
    if children:
        node["children"] = children
    return node


def x(kind, name, art, x_, y, w, h, **k):
    """A control the game's extensions add to one of its screens: kept clear of
    the screen's own controls, and out of the driver's trace unless asked for."""
    return c(kind, name, art, x_, y, w, h, extra=True, **k)


HINTS = [
    ("hintdrive", "HOLD \u25b2 TO DRIVE"),
    ("hintlean", "\u25c0 \u25b6 LEAN THE VEHICLE IN THE AIR"),
    ("hinttargets", "SMASH THE TARGETS"),
    ("hintflip", "LAND A FLIP FOR POINTS"),
]


def r(kind, name, art, x_, y, w, h, **k):
    """A control of the ride's extensions (progress line, first-ride hints, best
    runs), traced by the driver only when it is asked for them."""
    return c(kind, name, art, x_, y, w, h, extra="ride", **k)


def level_extras():
    """The progress line along the top, the first-ride hints, the pause button,
    the pause panel and the crash banner of every level screen."""
    return [
        # Above the score, time and buttons, from the start (left) to the finish flag.
        # The line runs from the start cap to the flag; the markers ride on it.
        r("container", "progressbar", "", 14, 0, 582, 10, children=[
            c("picture", "progressstart", "progressstart", 0, 1, 12, 8),
        ] + [
            c("picture", f"progressline{i}", "progressline", 10 + 61 * (i - 1), 2, 61, 6) for i in range(1, 10)
        ] + [
            c("picture", "progressflag", "progressflag", 558, 0, 24, 10),
            c("picture", "progressghost", "ghostmarker", 0, 0, 10, 10, visible=False),
            c("picture", "progressrider", "ridermarker", 0, 0, 10, 10),
        ]),
    ] + [
        # In the sky ahead of the vehicle, well clear of the drive buttons; one shows at a time.
        r("text", name, "hintplate", 220, 128, 360, 44, visible=False, text=text) for name, text in HINTS
    ] + [
        x("button", "pausebtn", "pausebutton", 16, 50, 64, 64),
        x("container", "crashbanner", "", 300, 120, 440, 130, visible=False, children=[
            c("picture", "crashribbon", "crashribbon", 0, 0, 440, 80),
            c("text", "crashcause", "causeplate", 80, 86, 280, 40, text=""),
        ]),
        x("container", "pausepanel", "", 0, 0, 800, 480, visible=False, children=[
            c("picture", "pauseshade", "shade", 0, 0, 800, 480),
            c("picture", "pausecard", "pausecard", 250, 100, 300, 290),
            c("text", "label_paused", "pausetitle", 280, 116, 240, 48, text="PAUSED"),
            c("button", "resumebtn", "resumebutton", 300, 180, 200, 56),
            c("button", "restartbtn", "restartbutton", 300, 246, 200, 56),
            c("button", "pausemenubtn", "pausemenubutton", 300, 312, 200, 56),
        ]),
    ]


def settings_screen():
    """The player's settings: one row each, a label on the left and its control on the right."""
    controls = [c("text", "label_settings", "settingstitle", 190, 8, 360, 48, text="SETTINGS")]
    rows = ["music", "effects", "vibration", "autopause", "picture", "hints", "reset"]
    labels = {"music": "MUSIC", "effects": "EFFECTS", "vibration": "VIBRATION",
              "autopause": "AUTO PAUSE", "picture": "PICTURE", "hints": "RIDE HINTS",
              "reset": "PROGRESS"}
    for i, row in enumerate(rows):
        y = 66 + 50 * i
        controls.append(c("text", f"label_{row}", "rowlabel", 24, y, 220, 40, text=labels[row]))
        if row in ("music", "effects"):
            controls.append(c("text", f"{row}_value", "rowvalue", 252, y, 72, 40, text="100%"))
            controls.append(c("button", f"{row}_down", "minusbutton", 332, y, 44, 40))
            for k in range(1, 11):
                controls.append(c("button", f"{row}{k}", "pipon", 384 + 36 * (k - 1), y, 30, 40))
            controls.append(c("button", f"{row}_up", "plusbutton", 746, y, 44, 40))
        elif row == "picture":
            controls.append(c("button", "picture_fill", "choiceon", 332, y, 210, 40, text="FILL THE SCREEN"))
            controls.append(c("button", "picture_keep", "choiceoff", 550, y, 210, 40, text="KEEP PROPORTIONS"))
        elif row == "reset":
            controls.append(c("button", "reset_progress", "resetbutton", 332, y, 300, 40,
                              text="RESET PROGRESS"))
        else:
            controls.append(c("button", f"{row}_toggle", "toggleon", 332, y, 120, 40, text="ON"))
        if row == "hints":
            # The ghost of a level's best run shares the row with the hints.
            controls.append(c("text", "label_ghost", "rowlabel", 480, y, 150, 40, text="GHOST"))
            controls.append(c("button", "ghost_toggle", "toggleon", 640, y, 120, 40, text="ON"))
    controls.append(c("button", "settings_back", "backbutton", 24, 424, 170, 48))
    return controls


def editor_screen():
    """The course editor: the course drawn under a pad that takes taps, tools along the top
    and the bottom."""
    def b(name, x_, y, text, art="toolbutton"):
        return c("button", name, art, x_, y, 96, 40, text=text)
    return [
        c("world", "ed_world", "MyWorld1", 0, 0, 800, 480),
        c("button", "ed_pad", "edgrid", 0, 0, 800, 480),
        # The picked piece's outline: four bars the editor fits around it.
        c("container", "ed_pick", "", 0, 0, 8, 8, visible=False,
          children=[c("picture", f"ed_pick_{side}", "edpick", 0, 0, 8, 8)
                    for side in ("top", "bottom", "left", "right")]),
        c("button", "ed_back", "backbutton", 8, 4, 170, 48),
        b("ed_theme", 184, 8, "LEVEL 1"),
        b("ed_undo", 284, 8, "UNDO"),
        b("ed_redo", 384, 8, "REDO"),
        b("ed_new", 484, 8, "NEW"),
        b("ed_save", 588, 8, "SAVE"),
        b("ed_ride", 692, 8, "RIDE"),
        c("text", "ed_message", "edmessage", 184, 56, 450, 34, text="NEW COURSE"),
        c("text", "ed_count", "edlabel", 642, 56, 150, 34, text=""),
        b("ed_prev", 8, 380, "<"),
        c("text", "ed_piece", "edlabel", 108, 383, 150, 34, text=""),
        b("ed_next", 262, 380, ">"),
        b("ed_place", 362, 380, "PLACE", "toolon"),
        b("ed_move", 462, 380, "MOVE"),
        b("ed_start", 562, 380, "START"),
        b("ed_left", 8, 430, "< VIEW"),
        b("ed_turnl", 108, 430, "TURN <"),
        b("ed_turnr", 208, 430, "TURN >"),
        b("ed_delete", 308, 430, "REMOVE"),
        b("ed_courses", 412, 430, "SAVED"),
        b("ed_saveas", 696, 380, "SAVE AS"),
        b("ed_right", 696, 430, "VIEW >"),
    ]


def course_list_screen():
    """The saved courses, five to a page: open, copy, delete or rename each."""
    controls = [c("text", "label_courses", "settingstitle", 190, 8, 360, 48, text="SAVED COURSES"),
                c("text", "cl_message", "edmessage", 175, 60, 450, 34, text="")]
    for k in range(1, 6):
        y = 104 + 58 * (k - 1)
        controls += [c("button", f"cl_open{k}", "courserow", 120, y, 360, 48, text=""),
                     c("button", f"cl_copy{k}", "toolbutton", 490, y + 4, 96, 40, text="COPY"),
                     c("button", f"cl_delete{k}", "toolbutton", 596, y + 4, 96, 40, text="DELETE"),
                     c("button", f"cl_rename{k}", "toolbutton", 702, y + 4, 96, 40, text="RENAME")]
    controls += [c("button", "cl_back", "backbutton", 24, 424, 170, 48),
                 c("button", "cl_prev", "toolbutton", 490, 430, 96, 40, text="< PAGE"),
                 c("button", "cl_next", "toolbutton", 596, 430, 96, 40, text="PAGE >")]
    return controls


def course_name_screen():
    """A course's name typed in: the field, why a name is refused, cancel and OK; all in the
    top half, clear of a phone's on-screen keyboard."""
    return [c("text", "cn_title", "settingstitle", 220, 8, 360, 48, text="NAME THE COURSE"),
            c("text", "cn_field", "courserow", 220, 64, 360, 48, text="_"),
            c("text", "cn_message", "edmessage", 175, 120, 450, 34, text=""),
            c("button", "cn_cancel", "toolbutton", 294, 164, 96, 40, text="CANCEL"),
            c("button", "cn_ok", "toolbutton", 410, 164, 96, 40, text="OK")]


def level_screen(n):
    suffix, score, time, turbo, rep, menu, more = LEVEL_NAMES[n - 1]
    return [
        c("world", f"level{n}WorldObj", f"MyWorld{n}", 0, 0, 800, 480),
        # Score and time sit on plates of their own along the top, clear of the drive pads.
        c("text", f"label_score{n}", "hudlabel", 14, 10, 100, 30, text="SCORE"),
        c("text", score, "hudvalue", 120, 10, 124, 30, text=""),
        c("text", time, "hudvalue", 328, 10, 144, 30, text="00.00.0"),
        c("clip", turbo, "turboeffect", 250, 46, 300, 60),
        c("button", rep, "replaybuttonsmall", 600, 8, 56, 48),
        c("button", menu, "menubuttonsamall", 664, 8, 56, 48),
        c("button", more, "moregamessmall", 728, 8, 64, 48),
        c("button", f"leftb{suffix}", "leftbutton", 16, 360, 104, 104),
        c("button", f"rightb{suffix}", "rightbutton", 136, 360, 104, 104),
        c("button", f"downb{suffix}", "downbutton", 560, 360, 104, 104),
        c("button", f"upb{suffix}", "upbutton", 680, 360, 104, 104),
    ] + level_extras()


def win_screen(n):
    score, time, star, nxt, select, more = WIN_NAMES[n - 1]
    controls = [
        c("picture", f"winpanel{n}", "winpanel", 200, 40, 400, 400),
        c("text", f"label_complete{n}", "title", 200, 56, 400, 40, text=f"LEVEL {n} COMPLETE"),
        c("picture", f"star1w{star}", "stars1", 290, 100, 220, 66),
        c("picture", f"star2w{star}", "stars2", 290, 100, 220, 66),
        c("picture", f"star3w{star}", "stars3", 290, 100, 220, 66),
        c("text", f"label_winscore{n}", "label", 230, 172, 140, 30, text="SCORE"),
        c("text", score, "value", 380, 172, 190, 30, text=""),
        # Under the score, what it is made of.
        r("text", "scorebreakdown", "noteplate", 230, 205, 340, 22, text=""),
        c("text", f"label_wintime{n}", "label", 230, 232, 140, 30, text="TIME"),
        c("text", time, "value", 380, 232, 190, 30, text=""),
        # The level's best with this vehicle, beside this run.
        r("text", "bestrun", "noteplate", 230, 265, 268, 22, text=""),
        r("picture", "beststars", "stars1", 502, 265, 70, 22, visible=False),
    ]
    if n == 10:
        controls += [
            c("text", "label_total", "label", 230, 291, 140, 28, text="TOTAL"),
            c("text", "score_t1s9", "value", 380, 291, 190, 28, text=""),
        ]
    controls += [
        c("button", nxt, "tryagainbutton" if n == 10 else "nextlevelblue", 410, 326, 170, 54),
        c("button", select, "selectlevelblue", 220, 326, 170, 54),
        c("button", more, "moregamesblue", 315, 386, 170, 44),
        # Beside the stars, for a run better than the best kept for its level and vehicle.
        r("picture", "newbest", "newbest", 514, 100, 72, 64, visible=False),
    ]
    return controls


def level_select():
    controls = [c("text", "label_select", "title", 200, 24, 400, 48, text="SELECT LEVEL")]
    for k in range(1, 11):
        col, row = (k - 1) % 5, (k - 1) // 5
        x_, y = 110 + col * 120, 120 + row * 150
        if k == 1:
            controls.append(c("button", "lopen1", "buttton1unlock", x_, y, 100, 100, text="1"))
        else:
            controls.append(c("picture", f"lclose{k}", f"button{k}lock", x_, y, 100, 100))
            controls.append(c("button", f"lopen{k}", f"button{k}open", x_, y, 100, 100, text=str(k)))
    for k in range(1, 11):
        # Under each open level: its best stars and time with the chosen vehicle.
        col, row = (k - 1) % 5, (k - 1) // 5
        x_, y = 110 + col * 120, 120 + row * 150
        controls.append(r("picture", f"lbeststars{k}", "stars1", x_ + 18, y + 106, 64, 20, visible=False))
        controls.append(r("text", f"lbest{k}", "bestplate", x_ + 4, y + 127, 92, 20, visible=False, text=""))
    # Placed over the level a crash ended, which it marks for a retry.
    controls.append(x("picture", "lretry", "retryring", 100, 110, 120, 120, visible=False))
    return controls


def screens():
    s = {
        "-": [
            c("picture", "splash", "splashlogo", 250, 140, 300, 200),
        ],
        "play1": [
            c("picture", "titlelogo", "titlelogo", 150, 90, 500, 220),
            c("text", "label_loading", "label", 300, 330, 200, 32, text="LOADING"),
            c("button", "arcade3", "butm", 640, 400, 144, 64),
        ],
        "play": [
            c("button", "logob", "log1", 200, 40, 400, 160),
            c("button", "play_btng", "playbuttong", 300, 230, 200, 90),
            c("button", "more1", "moregamesblue", 315, 340, 170, 56),
            c("button", "mute_btn", "mutebutton", 24, 400, 64, 64,
              children=[c("picture", "red_bar", "red_bar", 0, 0, 64, 64, visible=False)]),
            x("button", "settingsb", "gearbutton", 712, 400, 64, 64),
            x("button", "editorb", "toolbutton", 600, 416, 96, 40, text="EDITOR"),
            # Why a course given at start (a link, a file) was refused, until dismissed.
            x("container", "course_notice", "", 122, 2, 556, 40, visible=False,
              children=[c("text", "course_notice_text", "edmessage", 0, 3, 450, 34, text=""),
                        c("button", "course_notice_ok", "toolbutton", 460, 0, 96, 40, text="OK")]),
        ],
        "test": [
            c("text", "label_choose", "title", 200, 40, 400, 48, text="CHOOSE YOUR RIDE"),
            c("button", "benb", "bikeoptionbtnm", 120, 140, 260, 240, text="BIKE"),
            c("button", "gwenb", "truckoptionbtn", 420, 140, 260, 240, text="TRUCK"),
            # Each takes its vehicle to the level select instead of level 1.
            x("button", "levelsbike", "levelsbutton", 165, 392, 170, 52),
            x("button", "levelstruck", "levelsbutton", 465, 392, 170, 52),
        ],
        "selectl": level_select(),
        "gwwin": [
            c("text", "label_secret", "title", 150, 80, 500, 60, text="SECRET RIDE FOUND!"),
            c("button", "select_levelW", "selectlevelblue", 315, 220, 170, 56),
            c("button", "more4W", "moregamesblue", 315, 300, 170, 56),
        ],
        "playbt12": [],
        "settings": settings_screen(),
        "editor": editor_screen(),
        "courses": course_list_screen(),
        "coursename": course_name_screen(),
    }
    for n in range(1, 11):
        s[f"level{n}"] = level_screen(n)
        s[f"test{n}"] = win_screen(n)
        s[f"failed{n}"] = []
        s[f"playbt{n}"] = []
        if n < 10:
            s[f"adlevel{n}"] = [
                c("text", f"label_next{n}", "title", 150, 200, 500, 60, text=f"GET READY: LEVEL {n + 1}"),
            ]
    return s


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = root / "assets" / "layouts" / "screens.json"
    out.parent.mkdir(parents=True, exist_ok=True)
    doc = {"version": 1, "design": {"width": 800, "height": 480}, "screens": screens()}
    out.write_text(layout_text(doc))


def layout_text(doc):
    """The layouts one control a line (its children with it), without spaces:
    the file the game installs stays small and a change still shows as the
    lines of the controls it touched."""
    compact = {"separators": (",", ":")}
    lines = ["{", f' "version":{json.dumps(doc["version"])},',
             f' "design":{json.dumps(doc["design"], **compact)},', ' "screens":{']
    screens = list(doc["screens"].items())
    for i, (label, controls) in enumerate(screens):
        lines.append(f"  {json.dumps(label)}:[")
        for j, control in enumerate(controls):
            lines.append("   " + json.dumps(control, **compact) + ("," if j + 1 < len(controls) else ""))
        lines.append("  ]" + ("," if i + 1 < len(screens) else ""))
    lines += [" }", "}"]
    text = "\n".join(lines) + "\n"
    assert json.loads(text) == doc
    return text


if __name__ == "__main__":
    main()
