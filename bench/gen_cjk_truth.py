#!/usr/bin/env python3
"""Chinese ground-truth set for search recall and precision.

Usage: gen_cjk_truth.py [--seed N] [--office] OUT_DIR

Writes OUT_DIR/files/ (about 300 .txt files: UTF-8 and GBK, simplified and
traditional, hard-wrapped words, full-width forms, ideographic spaces,
ligatures, decomposed accents, soft hyphens and zero-width characters inside
words, typographic apostrophes), OUT_DIR/queries.json (class, mode, query,
the relative paths that hold it) and OUT_DIR/manifest.tsv (file, kind,
encoding). With --office, a subset of the UTF-8 files is also converted to
.docx, .odt and .pdf by LibreOffice (soffice --headless); their text counts
as the text of their source. Without it the set is text files only.

A file holds a query when its folded text contains the folded query; full-
text queries are evaluated as a boolean expression over folded terms.
Folding: NFKC (full-width forms, ligatures, ideographic space), NFC, soft
hyphens and zero-width characters removed, typographic quotes to ASCII,
traditional characters to simplified one by one (the hand list below, which
covers exactly the characters this generator writes), and for the wrapped
classes a line break with the blanks around it between two Han characters
removed.

Each query is kept only when its truth depends on the folds its class is
about and no other: turning any other fold off (or case folding on, or
leaving GBK files out) does not change the set of files that hold it. So a
class's figures measure that class's matching and nothing else.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

# --- vocabulary, written by hand -------------------------------------------

# Words only simplified UTF-8 files use; the word and full-text classes.
GENERAL = {
    1: ["税", "票", "章", "款", "账", "单"],
    2: ["合同", "客户", "员工", "条目", "链接", "锁定", "邮件", "价格", "服务",
        "总结", "部门", "工资", "培训", "附录", "方案", "流程", "版本", "日期",
        "印章", "人事", "考勤", "合作", "利润", "成本"],
    3: ["说明书", "负责人", "报销单", "营业额", "供应商", "合同号", "工作量", "办公室"],
    4: ["文件格式", "人力资源", "年终奖金", "市场调研", "技术支持", "售后服务",
        "产品说明", "办公用品"],
}
# Written in simplified files and, in traditional form, in traditional ones.
TRAD_WORDS = ["软件", "测试", "财务", "报价", "会议", "项目", "经理", "审批",
              "数据库", "网络", "系统", "开发", "销售", "账户", "签字", "档案",
              "电话", "订单", "质量", "计划", "统计", "资料", "单位", "银行"]
# Words of the GBK files.
GBK_WORDS = ["报销", "差旅", "住宿", "餐费", "交通", "仓库", "货物", "运输",
             "物流", "发货", "质检", "库存", "出差", "补贴"]
# Words the wrapped files split across a line break.
WRAP_WORDS = ["年度预算", "付款方式", "交货日期", "技术规范", "验收标准",
              "保密协议", "招标文件", "维修记录", "租赁期限", "结算周期"]

TEMPLATES_GENERAL = [
    "本月的{a}已经整理完毕，请{b}核对。",
    "关于{a}的问题，{b}和{c}需要一起讨论。",
    "请在周五之前提交{a}，并抄送{b}。",
    "{a}与{b}的对照放在最后一页。",
    "我们收到了新的{a}，{b}还没有确认。",
    "如果{a}有变化，请及时通知{b}。",
    "{a}的第二版比第一版更清楚。",
    "今天下午讨论{a}，明天上午处理{b}。",
    "请输入文本后保存{a}。",
    "这份{a}包含{b}和{c}两部分。",
    "上次提到的{a}已经更新。",
    "公司要求每个{a}都写明{b}。",
    "第 {n} 版{a}已经发布。",
]
TEMPLATES_TRAD = [
    "这次{a}的结果要交给{b}审核。",
    "请把{a}和{b}一并寄出。",
    "{a}方面说{b}下周开始。",
    "所有{a}都必须经过{b}。",
    "我们正在准备{a}与{b}的说明。",
    "关于{a}，还请{b}多加关注。",
]
TEMPLATES_GBK = [
    "出差期间的{a}请按规定填写。",
    "{a}和{b}的单据请交到前台。",
    "本周{a}较多，{b}需要提前安排。",
    "请核对{a}以及{b}的金额。",
    "{a}已经登记，{b}等待审核。",
]
TEMPLATES_WRAP = [
    "今年的{w}已经上报，请大家留意。",
    "关于{w}，请参考上周的邮件。",
    "附件中是{w}的最新版本。",
    "请尽快确认{w}并回复。",
    "双方对{w}没有异议。",
]

# Feature words: (folded form, variant form written in the feature files).
FULLWIDTH = [("XP2000", "ＸＰ２０００"), ("ISO9001", "ＩＳＯ９００１"), ("Q3", "Ｑ３"),
             ("A4", "Ａ４"), ("HR", "ＨＲ"), ("2026", "２０２６"), ("USB", "ＵＳＢ"),
             ("KPI", "ＫＰＩ"), ("CRM", "ＣＲＭ"), ("B2B", "Ｂ２Ｂ")]
IDEO_SPACE = ["甲方 乙方", "合同 编号", "第一章 总则", "附件 清单", "联系 地址", "开户 名称"]
LIGATURE = [("office", "oﬃce"), ("file", "ﬁle"), ("workflow", "workﬂow"),
            ("profit", "proﬁt"), ("effort", "eﬀort"), ("official", "oﬃcial"),
            ("firewall", "ﬁrewall"), ("shuffle", "shuﬄe")]
# Written composed here; the accent files decompose most mentions.
NFD_WORDS = ["café", "résumé", "naïve", "Müller", "São Paulo", "crème brûlée",
             "Zoë", "Ångström"]
INVISIBLE = [("database", "data\u00adbase"), ("spreadsheet", "spread\u00adsheet"),
             ("configuration", "config\u200buration"), ("international", "inter\u200cnational"),
             ("backup", "back\u2060up"), ("审计", "审\u200b计"), ("凭证", "凭\u00ad证"),
             ("附注", "附\u200d注"), ("报表", "报\u200b表"), ("发票号", "发\ufeff票号")]
APOSTROPHE = [("it's", "it’s"), ("don't", "don’t"), ("client's", "client’s"),
              ("we'll", "we’ll"), ("year's", "year’s"), ("O'Neil", "O’Neil"),
              ("can't", "can’t"), ("team's", "team’s")]

# Simplified -> traditional for every character the generator writes in
# traditional files that has a form of its own there; folding uses the
# inverse. Checked against ICU's Simplified-Traditional transform.
S2T = dict(zip("与于们价会关务单发备审并库开户报据数档测电签经结给络统网计订议试话说请财账质资软过还这银销项须",
               "與於們價會關務單發備審並庫開戶報據數檔測電簽經結給絡統網計訂議試話說請財賬質資軟過還這銀銷項須"))
T2S = {t: s for s, t in S2T.items()}


def check_table():
    """The hand table against ICU's transform, when uconv is installed."""
    uconv = shutil.which("uconv")
    if not uconv:
        return
    trad = "".join(S2T.values())
    out = subprocess.run([uconv, "-x", "Traditional-Simplified"], input=trad,
                         capture_output=True, text=True, check=True).stdout.strip()
    if out != "".join(S2T.keys()):
        sys.exit("gen_cjk_truth: the traditional table disagrees with uconv: %s / %s" % (trad, out))


def to_trad(s):
    return "".join(S2T.get(ch, ch) for ch in s)


# --- folding ---------------------------------------------------------------

ALL_FOLDS = ("compat", "nfc", "invisible", "quotes", "t2s")
INVISIBLE_CHARS = "\u00ad\u200b\u200c\u200d\u2060\ufeff"
QUOTES = {"‘": "'", "’": "'", "‚": "'", "‛": "'", "′": "'", "“": '"', "”": '"',
          "„": '"', "‟": '"', "″": '"'}
HAN = r"[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\U00020000-\U0002fa1f]"
WRAP_RE = re.compile(r"(?<=" + HAN + r")[ \t]*\r?\n[ \t]*(?=" + HAN + r")")


def fold(s, folds=ALL_FOLDS, join=False, casefold=False):
    if "compat" in folds:
        s = unicodedata.normalize("NFKC", s)
        s = s.replace("\u3000", " ")
    if "nfc" in folds:
        s = unicodedata.normalize("NFC", s)
    if "invisible" in folds:
        s = s.translate({ord(c): None for c in INVISIBLE_CHARS})
    if "quotes" in folds:
        s = s.translate({ord(k): v for k, v in QUOTES.items()})
    if "t2s" in folds:
        s = "".join(T2S.get(ch, ch) for ch in s)
    if join:
        s = WRAP_RE.sub("", s)
    if casefold:
        s = s.casefold()
    return s


# --- full-text queries: NOT binds tighter than AND (also implicit), then OR --

def fts_tokens(q):
    toks = []
    i = 0
    while i < len(q):
        c = q[i]
        if c.isspace():
            i += 1
        elif c in "()":
            toks.append(c)
            i += 1
        elif c == '"':
            j = q.index('"', i + 1)
            toks.append(("term", q[i + 1:j]))
            i = j + 1
        else:
            j = i
            while j < len(q) and not q[j].isspace() and q[j] not in '()"':
                j += 1
            w = q[i:j]
            toks.append(w if w in ("AND", "OR", "NOT") else ("term", w))
            i = j
    return toks


def fts_eval(q, has):
    toks = fts_tokens(q)
    pos = [0]

    def peek():
        return toks[pos[0]] if pos[0] < len(toks) else None

    def take():
        pos[0] += 1
        return toks[pos[0] - 1]

    def primary():
        t = take()
        if t == "(":
            v = disj()
            assert take() == ")"
            return v
        return has(t[1])

    def negation():
        v = primary()
        while peek() == "NOT":
            take()
            w = primary()
            v = v and not w
        return v

    def conj():
        v = negation()
        while peek() is not None and peek() not in ("OR", ")"):
            if peek() == "AND":
                take()
            w = negation()
            v = v and w
        return v

    def disj():
        v = conj()
        while peek() == "OR":
            take()
            w = conj()
            v = v or w
        return v

    v = disj()
    assert pos[0] == len(toks), q
    return v


# --- the files --------------------------------------------------------------

class Gen:
    def __init__(self, rnd):
        self.r = rnd
        self.files = []  # (relpath, kind, encoding, text)

    def pick(self, pool, k=1):
        return [self.r.choice(pool) for _ in range(k)]

    def fill(self, tpl, pool):
        a, b, c = self.pick(pool, 3)
        return tpl.format(a=a, b=b, c=c, n=self.r.randint(2, 9))

    def sentences(self, tpls, pool, lo, hi):
        return [self.fill(self.r.choice(tpls), pool) for _ in range(self.r.randint(lo, hi))]

    def add(self, kind, text, encoding="utf-8"):
        rel = "files/%s/t%03d.txt" % (kind, len(self.files) + 1)
        self.files.append((rel, kind, encoding, text))

    def general_pool(self):
        return [w for ws in GENERAL.values() for w in ws]

    def build(self):
        r = self.r
        gen_pool = self.general_pool()
        for _ in range(96):
            lines = self.sentences(TEMPLATES_GENERAL, gen_pool, 4, 8)
            # Some general files also name the words of other classes in
            # their plain form, so each class's truth mixes both spellings.
            if r.random() < 0.35:
                lines.insert(r.randrange(len(lines) + 1),
                             self.fill(r.choice(TEMPLATES_GENERAL), TRAD_WORDS))
            if r.random() < 0.08:
                lines.append("另见%s。" % r.choice(GBK_WORDS))
            self.add("general", "\n".join(lines) + "\n")
        for _ in range(40):
            lines = self.sentences(TEMPLATES_GBK, GBK_WORDS, 4, 8)
            self.add("gbk", "\r\n".join(lines) + "\r\n", "gbk")
        for i in range(40):
            lines = self.sentences(TEMPLATES_TRAD, TRAD_WORDS, 4, 8)
            self.add("trad", to_trad("\n".join(lines)) + "\n")
        for _ in range(30):
            out = []
            for _ in range(r.randint(3, 6)):
                w = r.choice(WRAP_WORDS)
                s = r.choice(TEMPLATES_WRAP).format(w=w)
                if r.random() < 0.75:
                    cut = s.index(w) + r.randint(1, len(w) - 1)
                    brk = r.choice(["\n", "\n", " \n", "\n  ", " \n "])
                    s = s[:cut] + brk + s[cut:]
                out.append(s)
            self.add("wrapped", "\n".join(out) + "\n")
        def variant(plain, other):
            # Most mentions in the variant form, some plain.
            return other if r.random() < 0.7 else plain

        def fullwidth_line():
            if r.random() < 0.7:
                return "型号%s的资料已归档。" % variant(*r.choice(FULLWIDTH))
            ph = r.choice(IDEO_SPACE)
            return "表头：%s。" % variant(ph, ph.replace(" ", "\u3000"))

        def accent_line():
            w = r.choice(NFD_WORDS)
            return "来宾名单：%s。" % variant(w, unicodedata.normalize("NFD", w))

        features = [
            ("width", 24, fullwidth_line),
            ("ligature", 18, lambda: "请查看%s一栏。" % variant(*r.choice(LIGATURE))),
            ("accents", 18, accent_line),
            ("invisible", 18, lambda: "归档：%s。" % variant(*r.choice(INVISIBLE))),
            ("quotes", 18, lambda: "备注：%s note。" % variant(*r.choice(APOSTROPHE))),
        ]
        for kind, count, line in features:
            for _ in range(count):
                lines = self.sentences(TEMPLATES_GENERAL, gen_pool, 1, 3)
                lines += [line() for _ in range(r.randint(2, 4))]
                r.shuffle(lines)
                self.add(kind, "\n".join(lines) + "\n")


# --- the queries ------------------------------------------------------------

class Truth:
    def __init__(self, docs):
        # docs: relpath -> (kind, encoding, text)
        self.docs = docs
        self.cache = {}

    def texts(self, folds, join, casefold, gbk):
        key = (folds, join, casefold, gbk)
        if key not in self.cache:
            self.cache[key] = {p: fold(t, folds, join, casefold)
                               for p, (k, e, t) in self.docs.items() if gbk or e != "gbk"}
        return self.cache[key]

    def holds(self, mode, query, folds=ALL_FOLDS, join=False, casefold=False, gbk=True):
        texts = self.texts(folds, join, casefold, gbk)
        if mode == "fts":
            def has_in(t):
                return lambda term: fold(term, folds, join, casefold) in t
            return sorted(p for p, t in texts.items() if fts_eval(query, has_in(t)))
        fq = fold(query, folds, join, casefold)
        return sorted(p for p, t in texts.items() if fq in t)

    def pure(self, mode, query, about, join):
        """True when only the folds in `about` (and `join` when wrapped)
        decide which files hold the query."""
        base = self.holds(mode, query, join=join)
        for f in ALL_FOLDS:
            if f in about:
                continue
            if self.holds(mode, query, tuple(x for x in ALL_FOLDS if x != f), join) != base:
                return False
        if not join and self.holds(mode, query, join=True) != base:
            return False
        if self.holds(mode, query, join=join, casefold=True) != base:
            return False
        if "gbk" not in about and self.holds(mode, query, join=join, gbk=False) != base:
            return False
        return True


def mix(first, second, every=2):
    """first, with one of second after each `every - 1` of it: both
    directions of a fold in one class."""
    out, j = [], 0
    for i, x in enumerate(first):
        out.append(x)
        if (i + 1) % (every - 1) == 0 and j < len(second):
            out.append(second[j])
            j += 1
    return out


def make_queries(truth, files, r):
    queries = []

    def offer(cls, mode, cands, about=(), join=False, want=10, need_hit=True):
        seen = set()
        kept = 0
        for q in cands:
            if kept >= want or q in seen:
                continue
            seen.add(q)
            if not truth.pure(mode, q, about, join):
                continue
            hits = truth.holds(mode, q, join=join)
            if need_hit and not hits:
                continue
            queries.append({"class": cls, "mode": mode, "query": q, "truth": hits})
            kept += 1

    for n, ws in GENERAL.items():
        offer("word-%d" % n, "normal", ws, want={1: 6, 2: 10, 3: 6, 4: 6}[n])
    offer("gbk", "normal", GBK_WORDS, about=("gbk",), want=10)

    # Exact phrases: pieces of general lines, some crossing a word edge, and
    # a few reordered so that nothing holds them.
    general_lines = [ln for p, k, e, t in files if k == "general" for ln in t.splitlines()]
    cands = []
    for _ in range(400):
        ln = r.choice(general_lines).rstrip("。")
        if len(ln) < 6:
            continue
        n = r.randint(4, min(9, len(ln)))
        i = r.randint(0, len(ln) - n)
        cands.append(ln[i:i + n].strip())
    offer("exact", "exact", [c for c in cands if len(c) >= 4], want=10)
    swapped = []
    for c in cands[:60]:
        h = len(c) // 2
        swapped.append(c[h:] + c[:h])
    offer("exact", "exact", swapped, want=2, need_hit=False)

    wrap_parts = sorted({w[i:i + n] for w in WRAP_WORDS for n in (2, 3)
                         for i in range(len(w) - n + 1)})
    r.shuffle(wrap_parts)
    offer("wrap-normal", "normal", WRAP_WORDS + wrap_parts, about=(), join=True, want=10)
    wrap_lines = []
    for p, k, e, t in files:
        if k == "wrapped":
            wrap_lines += fold(t, join=True).splitlines()
    cands = []
    for w in WRAP_WORDS:
        for ln in wrap_lines:
            if w in ln:
                i = ln.index(w)
                cands.append(ln[max(0, i - 2):i + len(w) + 2])
    offer("wrap-exact", "exact", cands, about=(), join=True, want=10)

    offer("fts", "fts", [
        '"条目"', '链接 OR 入文', '"文件格式" NOT 锁定', '入文', '条目 AND 链接',
        '"工资" OR "考勤"', '税', '客户 NOT 邮件', '成本 利润', '"人力资源"',
        '(条目 OR 链接) AND 锁定', '附录 NOT "版本"', '"合同号" OR 章', '款 AND 票',
        '"售后服务" NOT "技术支持"', '说明书 OR 负责人'], want=16)

    offer("width-ascii-query", "normal", [p for p, f in FULLWIDTH], about=("compat",), want=6)
    offer("width-fw-query", "normal", [f for p, f in FULLWIDTH], about=("compat",), want=6)
    offer("ideo-space", "exact",
          mix(IDEO_SPACE, [p.replace(" ", "\u3000") for p in IDEO_SPACE]),
          about=("compat",), want=6)
    offer("ligature", "normal", mix([p for p, l in LIGATURE], [l for p, l in LIGATURE], 3),
          about=("compat",), want=8)
    # One word each: a blank would make two terms of a normal query.
    nfd_words = [w for ph in NFD_WORDS for w in ph.split()
                 if unicodedata.normalize("NFD", w) != w]
    offer("nfc-nfd", "normal",
          mix([unicodedata.normalize("NFC", w) for w in nfd_words],
              [unicodedata.normalize("NFD", w) for w in nfd_words], 3),
          about=("nfc", "compat"), want=8)
    offer("invisible", "normal", [p for p, h in INVISIBLE], about=("invisible",), want=10)
    offer("apostrophe", "normal", mix([p for p, t in APOSTROPHE], [t for p, t in APOSTROPHE], 3),
          about=("quotes",), want=8)
    offer("trad", "normal", mix(TRAD_WORDS, [to_trad(w) for w in TRAD_WORDS], 4),
          about=("t2s",), want=12)
    return queries


# --- office copies ----------------------------------------------------------

def office_copies(out, files, r):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        sys.exit("gen_cjk_truth: --office needs soffice (apt-get install libreoffice-writer-nogui)")
    # UTF-8 sources only: the text import is told its encoding once per run.
    pool = [f for f in files if f[2] == "utf-8" and f[1] in
            ("general", "trad", "wrapped", "width", "ligature", "accents", "invisible", "quotes")]
    subset = sorted(r.sample(pool, 36))
    copies = []
    with tempfile.TemporaryDirectory() as profile:
        for fmt in ("docx", "odt", "pdf"):
            dest = os.path.join(out, "files", "office-" + fmt)
            os.makedirs(dest, exist_ok=True)
            cmd = [soffice, "-env:UserInstallation=file://" + profile, "--headless",
                   "--infilter=Text (encoded):UTF8,LF,Liberation Serif,zh-CN",
                   "--convert-to", fmt, "--outdir", dest] + [os.path.join(out, f[0]) for f in subset]
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for rel, kind, enc, text in subset:
                stem = os.path.splitext(os.path.basename(rel))[0]
                copy = "files/office-%s/%s.%s" % (fmt, stem, fmt)
                if not os.path.exists(os.path.join(out, copy)):
                    sys.exit("gen_cjk_truth: soffice made no " + copy)
                copies.append((copy, kind, fmt, text))
    return copies


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=2026)
    ap.add_argument("--office", action="store_true",
                    help="also write .docx/.odt/.pdf copies of a subset (needs soffice)")
    a = ap.parse_args()
    check_table()
    r = random.Random(a.seed)
    if os.path.exists(os.path.join(a.out, "files")):
        shutil.rmtree(os.path.join(a.out, "files"))
    g = Gen(r)
    g.build()
    for rel, kind, enc, text in g.files:
        path = os.path.join(a.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode(enc))
    files = list(g.files)
    if a.office:
        files += office_copies(a.out, g.files, random.Random(a.seed + 1))
    truth = Truth({rel: (kind, enc, text) for rel, kind, enc, text in files})
    queries = make_queries(truth, g.files, random.Random(a.seed + 2))
    with open(os.path.join(a.out, "queries.json"), "w", encoding="utf-8") as f:
        json.dump(queries, f, ensure_ascii=False, indent=0)
    with open(os.path.join(a.out, "manifest.tsv"), "w", encoding="utf-8") as f:
        for rel, kind, enc, text in files:
            f.write("%s\t%s\t%s\n" % (rel, kind, enc))
    per = {}
    for q in queries:
        per[q["class"]] = per.get(q["class"], 0) + 1
    print("files %d, queries %d: %s" % (len(files), len(queries),
                                        ", ".join("%s %d" % kv for kv in per.items())))


if __name__ == "__main__":
    main()
