#!/usr/bin/env python3
"""Makes legacy .doc and .ppt files with LibreOffice from generated documents
(Chinese and English prose, tables, headers and footers, footnotes, fields,
text boxes, slides with notes), then measures the own readers against the
strings pass over the same files:

  words   share of the document's words (LibreOffice's own text of the file)
          found in the extracted text
  debris  share of the extracted text's characters that are U+FFFD or belong
          to a token found nowhere in the document's character data
  time    reader time / strings pass time (legacy_bench, same run)

  bench/legacy_measure.py BUILD_DIR [WORK_DIR]
"""
import html
import random
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HAN = ("预算 通知 部门 公司 合同 编号 价格 研发 市场 销售 财务 人事 报告 年度 季度 计划 会议 项目 客户 "
       "产品 服务 质量 安全 管理 制度 审核 批准 文件 档案 资料 统计 分析 结果 目标 任务 进度 风险 成本 "
       "收入 利润 增长 下降 调整 优化 改进 培训 考核 招聘 采购 供应 物流 仓库 库存 发票 付款 结算 税务 "
       "审计 法律 合规 信息 系统 网络 数据 平台 用户 权限 备份 恢复 维护 升级 测试 上线 发布 公文 通报").split()
LATIN = ("budget review meeting report quarter revenue growth cost project client product service quality "
         "safety policy audit approval archive statistics analysis result target schedule risk profit "
         "training hiring purchase supply logistics invoice payment tax compliance network platform").split()
PUNCT = "，。：；、！？（）《》“”‘’【】,.;:!?()[]\"'<>%/-+*&"


def sentence(rng, n):
    words = []
    for _ in range(n):
        words.append(rng.choice(HAN) if rng.random() < 0.75 else " " + rng.choice(LATIN) + " ")
    return "".join(words).strip() + rng.choice("。，；") + ("编号 A-%d" % rng.randint(100, 9999))


def esc(s):
    return html.escape(s, quote=False)


NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3"')


def fodt(rng, paras):
    body = ['<text:h text:outline-level="1">%s</text:h>' % esc(sentence(rng, 4))]
    for i in range(paras):
        s = esc(sentence(rng, rng.randint(8, 30)))
        if i % 7 == 3:
            s += ('<text:note text:id="n%d" text:note-class="footnote"><text:note-citation>%d</text:note-citation>'
                  '<text:note-body><text:p>%s</text:p></text:note-body></text:note>' % (i, i, esc(sentence(rng, 6))))
        if i % 9 == 5:
            s += ' <text:a xlink:type="simple" xlink:href="https://example.com/%d">%s</text:a>' % (i, esc(rng.choice(HAN) + rng.choice(HAN)))
        if i % 11 == 2:
            s = ('<draw:frame draw:name="f%d" text:anchor-type="paragraph" svg:width="6cm" svg:height="2cm">'
                 '<draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame>' % (i, esc(sentence(rng, 5)))) + s
        body.append('<text:p>%s</text:p>' % s)
        if i % 25 == 10:
            rows = []
            for _ in range(rng.randint(2, 6)):
                cells = "".join('<table:table-cell><text:p>%s</text:p></table:table-cell>' % esc(rng.choice(HAN + LATIN)) for _ in range(4))
                rows.append('<table:table-row>%s</table:table-row>' % cells)
            body.append('<table:table table:name="t%d"><table:table-column table:number-columns-repeated="4"/>%s</table:table>' % (i, "".join(rows)))
    master = ('<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" '
              'fo:page-height="29.7cm"/><style:header-style/><style:footer-style/></style:page-layout></office:automatic-styles>'
              '<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">'
              '<style:header><text:p>%s</text:p></style:header><style:footer><text:p>第<text:page-number text:select-page="current">1'
              '</text:page-number>页</text:p></style:footer></style:master-page></office:master-styles>' % esc(sentence(rng, 3)))
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document %s office:mimetype="application/vnd.oasis.opendocument.text">'
            '%s<office:body><office:text>%s</office:text></office:body></office:document>' % (NS, master, "\n".join(body)))


def fodp(rng, slides):
    pages = []
    for i in range(slides):
        bullets = "".join('<text:p>%s</text:p>' % esc(sentence(rng, rng.randint(3, 10))) for _ in range(rng.randint(2, 6)))
        page = ('<draw:page draw:name="p%d"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="20cm" svg:height="3cm">'
                '<draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame>'
                '<draw:frame presentation:class="outline" svg:x="2cm" svg:y="5cm" svg:width="20cm" svg:height="10cm"><draw:text-box>%s</draw:text-box></draw:frame>'
                % (i, esc(sentence(rng, 4)), bullets))
        if i % 3 == 1:
            page += ('<draw:frame svg:x="2cm" svg:y="16cm" svg:width="10cm" svg:height="2cm"><draw:text-box><text:p>%s</text:p>'
                     '</draw:text-box></draw:frame>' % esc(sentence(rng, 5)))
        if i % 2 == 0:
            page += ('<presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm">'
                     '<draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame></presentation:notes>' % esc(sentence(rng, 12)))
        pages.append(page + '</draw:page>')
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document %s office:mimetype="application/vnd.oasis.opendocument.presentation">'
            '<office:body><office:presentation>%s</office:presentation></office:body></office:document>' % (NS, "".join(pages)))


def soffice(profile, fmt, src, outdir):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", fmt,
                    "--outdir", str(outdir), str(src)], check=True, capture_output=True)


SPLIT = re.compile("[\\s" + re.escape(PUNCT) + "]+")


def tokens(text):
    return [t for t in SPLIT.split(text) if t]


def chardata(xml, body_only):
    if body_only:
        xml = xml[xml.find("<office:body>"):]
    xml = re.sub(r"<text:(s|tab|line-break)\b[^>]*/>", " ", xml)
    xml = re.sub(r"</text:(p|h)>", "\n", xml)
    return html.unescape(re.sub(r"<[^>]*>", "", xml))


def measure(ours, words_ref, all_ref):
    ref_words = tokens(words_ref)
    found = sum(1 for w in ref_words if w in ours)
    total = bad = 0
    for t in tokens(ours):
        total += len(t)
        if "\ufffd" in t or t not in all_ref:
            bad += len(t)
    return found / max(1, len(ref_words)), bad / max(1, total)


def main():
    build = Path(sys.argv[1]).resolve()
    work = Path(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="legacy-bench-")).resolve()
    (work / "src").mkdir(parents=True, exist_ok=True)
    (work / "ref").mkdir(exist_ok=True)
    (work / "out").mkdir(exist_ok=True)
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    rng = random.Random(19)
    files = []
    for i, paras in enumerate([40, 150, 400]):
        (work / "src" / ("report%d.fodt" % i)).write_text(fodt(rng, paras), encoding="utf-8")
    for i, n in enumerate([5, 15, 40]):
        (work / "src" / ("deck%d.fodp" % i)).write_text(fodp(rng, n), encoding="utf-8")
    for src in sorted((work / "src").iterdir()):
        doc = src.suffix == ".fodt"
        soffice(profile, "doc:MS Word 97" if doc else "ppt:MS PowerPoint 97", src, work)
        out = work / (src.stem + (".doc" if doc else ".ppt"))
        # LibreOffice's own reading of the legacy file: its text, and all character data.
        if doc:
            soffice(profile, "txt:Text (encoded):UTF8", out, work / "ref")
            soffice(profile, "fodt", out, work / "ref")
        else:
            soffice(profile, "fodp", out, work / "ref")
        files.append(out)
    bench = subprocess.run([str(build / "bench" / "legacy_bench"), "--dump", str(work / "out")] + [str(f) for f in files],
                           check=True, capture_output=True, text=True).stdout
    print(bench)
    print("%-14s %8s %8s %8s %8s   (words found / debris share)" % ("file", "reader w", "reader d", "strings w", "strings d"))
    for f in files:
        flat = (work / "ref" / (f.stem + (".fodt" if f.suffix == ".doc" else ".fodp"))).read_text(encoding="utf-8")
        all_ref = chardata(flat, False)
        words_ref = ((work / "ref" / (f.stem + ".txt")).read_text(encoding="utf-8-sig") if f.suffix == ".doc"
                     else chardata(flat, True))
        row = []
        for kind in ("reader", "strings"):
            ours = (work / "out" / (f.name + "." + kind + ".txt")).read_text(encoding="utf-8", errors="replace")
            row += measure(ours, words_ref, all_ref)
        print("%-14s %7.2f%% %7.2f%% %7.2f%% %7.2f%%" % (f.name, row[0] * 100, row[1] * 100, row[2] * 100, row[3] * 100))


if __name__ == "__main__":
    main()
