#!/usr/bin/env python3
"""Checks the default theme and composes mock-ups of its windows.

    tools/preview_default_skin.py <output folder> [program folder]

Reads Skins/Default/Skin.ini and its three scripts the way the skin parser
does (CR LF lines, "//" comments, ";" statements, "::" keys), checks every
entry against the components each form has and the keys the applier knows
for their kinds, checks that every picture named exists and is a JPEG, and
then draws the main window (contacts and connection pages), the login window,
a conversation window and the emoticon panel with ImageMagick into PNG files
of the output folder. Component positions that the scripts do not set belong
to the forms; the mock-ups place them where this tool assumes them (see the
coordinates below).
"""
import os, subprocess, sys
if len(sys.argv) < 2:
    sys.exit(__doc__)
OUT = sys.argv[1]
ROOT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'share', 'quorvale')
SKIN = os.path.join(ROOT, 'Skins', 'Default')
os.makedirs(OUT, exist_ok=True)

def parse(path):
    errs, text = [], ''
    raw = open(path, 'rb').read()
    assert b'\r\n' in raw and raw.count(b'\n') == raw.count(b'\r\n'), 'CR LF expected: ' + path
    for n, line in enumerate(raw.decode('cp1252').split('\r\n'), 1):
        code = line.split('//', 1)[0]
        if code == '':
            continue
        if ';' not in code:
            errs.append('Parse error on line %d' % n)
        else:
            text += code.strip(' \t')
    assert not errs, errs
    entries = []
    pieces = text.split(';')
    if pieces and pieces[-1] == '':
        pieces.pop()
    for st in pieces:
        if '::' in st:
            parts = st.split('::')
            keys = []
            for p in parts[1:]:
                k, _, v = p.partition(' ')
                keys.append((k, v))
            entries.append((parts[0], keys))
        else:
            entries.append((st.partition(' ')[0], [('', st.partition(' ')[2])]))
    return entries

IMAGE = {'bitmap', 'transparentcolor', 'stretch-redraw', 'align', 'width', 'height', 'stretch', 'transparent'}
PANEL = {'align', 'width', 'height'}
SCROLL = {'align', 'width', 'height', 'bitmap'}
LABEL = {'align', 'width', 'height', 'caption', 'transparent'}
SPECIAL = {'LISTITEMBG', 'LISTITEMBGON', 'CONTACTONLINE', 'CONTACTOFFLINE', 'LISTGROUPSEPARATOR'}
ALIGNS = {'ALCLIENT', 'ALTOP', 'ALBOTTOM', 'ALLEFT', 'ALRIGHT', 'NONE'}

def check(script, classes):
    entries = parse(os.path.join(SKIN, script))
    names = {}
    for name, keys in entries:
        kd = dict(keys)
        assert name in ('property', 'defined'), (script, name)
        assert [k for k, _ in keys][0] == 'name', (script, name, keys)
        target = kd['name']
        if name == 'property':
            assert target in ('alphablend', 'position', 'background'), target
            for k, v in keys[1:]:
                assert k in {'background': ('color', 'image'), 'position': ('left', 'top'),
                             'alphablend': ('enabled', 'value')}[target], (script, k)
                if k == 'image':
                    assert os.path.exists(os.path.join(SKIN, v)), v
                if k == 'color':
                    assert v.startswith('$') and len(v) == 9, v
            continue
        cls = classes.get(target) or ('special' if target.upper() in SPECIAL else None)
        assert cls, (script, 'unknown component', target)
        allowed = {'image': IMAGE, 'panel': PANEL, 'scroll': SCROLL, 'label': LABEL, 'special': {'bitmap'}}[cls]
        for k, v in keys[1:]:
            assert k in allowed, (script, target, cls, k)
            assert v == v.strip() and v != '', (script, target, k, v)
            if k == 'bitmap':
                p = os.path.join(SKIN, v)
                assert os.path.exists(p), p
                fmt = subprocess.run(['identify', '-format', '%m', p], capture_output=True, text=True).stdout
                assert fmt == 'JPEG', (p, fmt)
            if k == 'align':
                assert v.upper() in ALIGNS, v
            if k in ('width', 'height'):
                int(v)
            if k in ('stretch', 'transparent'):
                assert v.upper() in ('TRUE', 'FALSE')
        names[target] = kd
    return names

MAIN = dict(WinHandle='panel', MainTitleIMG='image', caption='label', IMmenu='image',
            Minimize='image', MinimizeOn='image', Maximize='image', MaximizeOn='image', CloseWin='image',
            CloseOn='image', WinSideL='image', WinSideR='image', WindowFooter='image', NavHolder='panel',
            NavLeft='image', NavRight='image', NavBar='scroll', ContactsBtn='image', ContactsBtnOver='image',
            IRCBTN='image', IRCBTNOver='image', Greeting='label', GreetingText='label', Avatar='image',
            StatusLabel='label', StatusBoxBG='image', ContactList='scroll', Image1='image', addctn='image',
            addctn_on='image', addgr='image', addgr_on='image', ClistAdminCenterBG='image', Logo='image')
LOGIN = dict(ImgHead='image', ImgFooter='image', LeftSide='image', RightSide='image', Caption='label',
             Image2='image', RgrBtn='label')
CHAT = dict(destination='label', ChatStatus='label', Avatar='image', Minimize='image', MinimizeOn='image',
            Maximize='image', MaximizeOn='image', CloseWin='image', CloseOn='image', SendFile='image', SendFileOn='image',
            Audio='image', AudioOn='image', COnference='image', ConferenceOn='image', EmoBtn='image',
            emobtnon='image', buzzbtn='image', buzzbtnon='image', VoiceBarsLabel='label', DesktopBottom='image')

ini = open(os.path.join(SKIN, 'Skin.ini'), 'rb').read().decode('cp1252').split('\r\n')
src = {}
sec = None
for l in ini:
    if l.startswith('['):
        sec = l.strip('[]')
    elif l.startswith('Source='):
        src[sec] = l[7:]
m = check(src['MainFRM'], MAIN)
lg = check(src['LoginFRM'], LOGIN)
ch = check(src['ChatFRM'], CHAT)
print('scripts ok:', len(m), len(lg), len(ch))

def P(f):
    return os.path.join(SKIN, f)

class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.args = ['-size', '%dx%d' % (w, h), 'xc:' + bg]
    def pic(self, f, x, y, w=None, h=None, tile=False):
        if tile:
            self.args += ['(', '-size', '%dx%d' % (w, h), 'tile:' + f, ')']
        elif w:
            self.args += ['(', f, '-resize', '%dx%d!' % (w, h), ')']
        else:
            self.args += ['(', f, ')']
        self.args += ['-gravity', 'northwest', '-geometry', '+%d+%d' % (x, y), '-composite']
    def rect(self, x, y, w, h, fill, stroke=None):
        self.args += ['-fill', fill, '-stroke', stroke or 'none', '-draw',
                      'rectangle %d,%d %d,%d' % (x, y, x + w - 1, y + h - 1), '-stroke', 'none']
    def text(self, x, y, s, size=11, color='black', bold=False, font=None):
        self.args += ['-gravity', 'northwest', '-font', font or ('DejaVu-Sans-Bold' if bold else 'DejaVu-Sans'),
                      '-pointsize', str(size), '-fill', color, '-annotate', '+%d+%d' % (x, y), s]
    def save(self, out, radius=None):
        args = ['convert'] + self.args
        if radius:
            args += ['(', '-size', '%dx%d' % (self.w, self.h), 'xc:black', '-fill', 'white', '-draw',
                     'roundrectangle 0,0 %d,%d %d,%d' % (self.w - 1, self.h - 1, radius, radius), ')',
                     '-alpha', 'off', '-compose', 'CopyOpacity', '-composite', '-compose', 'Over']
        args += [out]
        subprocess.run(args, check=True)

def edit(c, x, y, w, h, s=''):
    c.rect(x, y, w, h, 'white', '#7A8A9A')
    c.text(x + 4, y + 4, s, 11)

def combo(c, x, y, w, h, s):
    edit(c, x, y, w, h, s)
    c.rect(x + w - 17, y + 1, 16, h - 2, '#E8E8E8')
    c.args += ['-fill', '#333', '-draw', 'polygon %d,%d %d,%d %d,%d' % (x + w - 13, y + 8, x + w - 5, y + 8, x + w - 9, y + 13)]

# ---------------- main window ----------------
W, H = 350, 640
d = Canvas(W - 20, H - 99, '#F0F0F0')
Dw, Dh = W - 20, H - 99
d.pic(P('nav_left.jpg'), 0, 0); d.pic(P('nav_right.jpg'), Dw - 18, 0)
d.pic(P('navbar.jpg'), 18, 0, Dw - 36, 32, tile=True)
d.pic(P('contacts.jpg'), 22, 2); d.pic(P('irc_on.jpg'), 58, 2)
d.text(10, 46, 'Hello, alice', 12, '#1E2A36', True)
d.text(10, 66, 'Welcome back!', 10, '#4A5A6A')
d.pic(P('avatar.jpg'), Dw - 115, 36, 112, 112)
d.text(8, 160, 'Status', 10)
d.pic(P('statusbox.jpg'), 52, 155, Dw - 60, 24)
d.text(60, 160, 'Available', 10)
d.args += ['-fill', '#333', '-draw', 'polygon %d,%d %d,%d %d,%d' % (Dw - 26, 163, Dw - 16, 163, Dw - 21, 169)]
ly = 184
lh = Dh - 100 - ly
d.pic(P('contactlist_bg.jpg'), 0, ly, Dw, lh, tile=True)
y = ly
for group, people in (('Friends', [('bob', 1, 'Listening to music', 0), ('carol', 1, 'Be Right Back...', 1),
                                  ('dave', 0, '', 0)]),
                      ('Work', [('erin', 1, 'Busy', 0), ('frank', 0, '', 0)])):
    d.pic(P('group.jpg'), 0, y, Dw, 25)
    d.text(45, y + 5, group, 11, '#5B2E00', True)
    y += 25
    for name, on, status, hover in people:
        d.pic(P('item_on.jpg' if hover else 'item.jpg'), 0, y, Dw, 40)
        d.pic(P('online.jpg' if on else 'offline.jpg'), 2, y + 2)
        d.text(45, y + 4, name, 12, '#BAB798')
        if status:
            d.text(60, y + 21, status, 9, '#BAB798')
        y += 40
cy = Dh - 100
d.pic(P('tools_bg.jpg'), 0, cy, Dw, 30)
d.pic(P('addcontact.jpg'), 6, cy + 2); d.pic(P('addgroup_on.jpg'), 38, cy + 2)
d.pic(P('adverts_bg.jpg'), 0, cy + 30, Dw, 70)
d.pic(os.path.join(ROOT, 'adv.jpg'), (Dw - 234) // 2, cy + 35)
d.save(OUT + '/desk.png', radius=15)

c = Canvas(W, H, '#C9D7E5')
c.pic(P('title.jpg'), 0, 0, W, 44)
c.pic(P('menu.jpg'), 10, 8)
c.text(44, 14, 'Quorvale Messenger  -  DEMO 1.0', 11, 'black')
c.pic(P('minimize.jpg'), W - 115, 11); c.pic(P('maximize.jpg'), W - 85, 11); c.pic(P('close_on.jpg'), W - 55, 11)
c.pic(P('side_left.jpg'), 0, 44, 5, H - 69); c.pic(P('side_right.jpg'), W - 5, 44, 5, H - 69)
c.pic(P('footer.jpg'), 0, H - 25, W, 25)
c.args += ['(', OUT + '/desk.png', ')', '-gravity', 'northwest', '-geometry', '+10+54', '-composite']
c.save(OUT + '/main_mock.png', radius=15)

# connection page variant
d2 = Canvas(Dw, Dh, '#F0F0F0')
d2.pic(P('nav_left.jpg'), 0, 0); d2.pic(P('nav_right.jpg'), Dw - 18, 0)
d2.pic(P('navbar.jpg'), 18, 0, Dw - 36, 32, tile=True)
d2.pic(P('contacts_on.jpg'), 22, 2); d2.pic(P('irc.jpg'), 58, 2)
d2.pic(P('logo.jpg'), (Dw - 200) // 2, 80)
d2.text((Dw - 120) // 2, 230, 'Connecting...', 12, '#1E2A36', True)
d2.save(OUT + '/desk2.png', radius=15)
c.args = c.args[:c.args.index(OUT + '/desk.png') - 1]
c.args += ['(', OUT + '/desk2.png', ')', '-gravity', 'northwest', '-geometry', '+10+54', '-composite']
c.save(OUT + '/main_connect_mock.png', radius=15)

# ---------------- login window ----------------
l = Canvas(328, 179, '#EEF3F8')
l.pic(P('login_head.jpg'), 0, 0, 328, 28); l.pic(P('login_footer.jpg'), 0, 151, 328, 28)
l.pic(P('login_left.jpg'), 0, 28, 8, 123); l.pic(P('login_right.jpg'), 320, 28, 8, 123)
l.text(14, 7, 'Login to your Quorvale Media Account', 11, 'black', True)
l.text(22, 45, 'Username:', 11); edit(l, 96, 41, 140, 21, 'alice')
l.text(22, 73, 'Password:', 11); edit(l, 96, 69, 140, 21, '******')
l.pic(P('signin.jpg'), 256, 42)
for i, s in enumerate(('Save my login information', 'Become Invisible')):
    l.rect(22, 101 + i * 21, 13, 13, 'white', '#6A7A8A')
    l.text(40, 100 + i * 21, s, 10)
l.text(14, 158, 'Register a new account...', 10, '#1F5FA8')
l.save(OUT + '/login_mock.png', radius=15)

# ---------------- conversation window ----------------
CW, CH = 500, 420
k = Canvas(CW, CH, '#C9D7E5')
k.pic(P('chat_bg.jpg'), 0, 0, CW, CH, tile=True)
k.text(16, 9, 'bob', 14, '#1E2A36', True)
k.text(16, 32, 'bob is typing a message...', 9, '#5A6A7A')
k.pic(P('sendfile.jpg'), CW - 136, 11); k.pic(P('voice_on.jpg'), CW - 96, 11); k.pic(P('conference.jpg'), CW - 56, 11)
bx, by, bw, bh = 8, 62, CW - 146, CH - 62 - 128
k.rect(bx, by, bw, bh, '#F4F7FA', '#9FB3C8')
def msg(y, who, color, head, lines):
    k.rect(bx + 7, y, bw - 14, 16, head)
    k.text(bx + 10, y + 2, who + ' says:', 9, color, True)
    k.text(bx + bw - 70, y + 2, '14:02:31', 9, '#7F8FA0')
    for i, t in enumerate(lines):
        k.text(bx + 12, y + 20 + i * 16, t, 10, '#1E2A36')
    return y + 22 + 16 * len(lines)
yy = by + 6
yy = msg(yy, 'bob', '#8A5A1E', '#F1EADC', ['Hi! Did you get the photos?'])
k.pic(os.path.join(ROOT, 'Emoticons/default/smile.gif[0]'), bx + 222, yy - 21)
yy = msg(yy + 4, 'alice', '#2A5D8F', '#E3EBF3', ['Yes, they are great, thanks'])
k.pic(os.path.join(ROOT, 'Emoticons/default/heart.gif[0]'), bx + 222, yy - 21)
k.rect(bx + 7, yy + 4, bw - 14, 20, '#FFF4CF')
k.text(bx + 12, yy + 8, '» bob has invited you to voice chat', 9, '#6B5A1E')
k.text(bx + 10, yy + 30, 'carol has joined the conference', 9, '#7A8896')
k.pic(P('avatar.jpg'), CW - 126, 64, 112, 112)
ty = CH - 124
k.pic(P('smiley.jpg'), 8, ty); k.pic(P('buzz_on.jpg'), 38, ty)
combo(k, 72, ty + 1, 130, 22, 'Verdana'); combo(k, 208, ty + 1, 50, 22, '10')
k.rect(264, ty + 1, 22, 22, '#804000', '#7A8A9A')
k.rect(8, ty + 30, CW - 100, 58, 'white', '#9FB3C8')
k.text(14, ty + 36, 'See you tonight :)', 10, '#004080')
k.rect(CW - 84, ty + 30, 76, 58, '#E6EDF4', '#9FB3C8')
k.text(CW - 62, ty + 50, 'Send', 11, '#1E2A36', True)
k.pic(P('chat_bottom.jpg'), 0, CH - 28, CW, 28)
k.save(OUT + '/chat_mock.png', radius=15)

# ---------------- emoticon panel ----------------
emos = [l.split()[1] for l in open(os.path.join(ROOT, 'Emoticons/default/emoticons.txt'), encoding='cp1252') if l.strip()]
e = Canvas(30 * 10 + 2, 25 * ((len(emos) + 9) // 10) + 2, '#F4F7FA')
for i, f in enumerate(emos):
    e.pic(os.path.join(ROOT, 'Emoticons/default', f) + '[0]', 1 + (i % 10) * 30 + 5, 1 + (i // 10) * 25 + 3)
e.save(OUT + '/emo_panel.png')
print('mock-ups in', OUT)
