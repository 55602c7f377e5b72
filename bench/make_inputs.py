#!/usr/bin/env python3
"""Writes the benchmark inputs into bench/inputs/ (git-ignored; never committed).

    python3 bench/make_inputs.py [--out DIR] [--records N] [--force]

The records are built with the sample generator (samples/source/make_samples.py), which knows the
column layout and computes the amounts that the cross-field rules relate; this script only varies
holders, debtors, detail lines and amounts, and pads the free-text columns so that each full file
comes as close to the reader's size cap (19,922,944 bytes) as the form allows. Every file is
Shift-JIS with CR LF line ends. Output is deterministic (fixed seeds).

Files (N = 10,000 records unless --records says otherwise):
  TEG203_valid.csv        N valid records, 1 to 3 records per holder, padded to the size cap
  TEG204_valid.csv        the same for TEG204
  TEG900_valid.csv        N valid loans, 1 to 3 loans per grouping code, padded to the size cap
  TEG204_worst.csv        N TEG204 records in which every cell but column 1 breaks a rule
                          (column 1 must hold 385, or the whole file is refused before any rule
                          runs); columns 4, 5, 6, 11 and 197 carry the same broken text in every
                          record (a difference there is a structural finding that stops the load)
  TEG204_one_holder.csv   N valid records of one holder
  TEG204_many_holders.csv the same records, spread over holders of 1 to 3 records each
  definitions-unbounded/  the shipped definitions, with maxOccurs="-1" in both TEG204 files (no
                          limit of records per holder), for the two files above
  inputs.json             what was generated: file, form, records, bytes, property folder
"""

import argparse
import json
import os
import random
import re
import shutil
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "samples", "source"))
sys.path.insert(0, os.path.join(REPO, "definitions", "source"))

import make_samples as ms  # noqa: E402  (record builders, amounts, CSV quoting)
import generate  # noqa: E402  (column tables and their rules)

SIZE_CAP = 19 * 1048576
DEFINITIONS = os.path.join(REPO, "definitions")

# ---------------------------------------------------------------------------------------------
# Text pools (fictitious people, places and issues)

SURNAMES = [("佐藤", "サトウ"), ("鈴木", "スズキ"), ("高橋", "タカハシ"), ("田中", "タナカ"),
            ("伊藤", "イトウ"), ("渡辺", "ワタナベ"), ("山本", "ヤマモト"), ("中村", "ナカムラ"),
            ("小林", "コバヤシ"), ("加藤", "カトウ"), ("吉田", "ヨシダ"), ("山田", "ヤマダ"),
            ("佐々木", "ササキ"), ("山口", "ヤマグチ"), ("松本", "マツモト"), ("井上", "イノウエ"),
            ("木村", "キムラ"), ("林", "ハヤシ"), ("斎藤", "サイトウ"), ("清水", "シミズ"),
            ("山崎", "ヤマザキ"), ("森", "モリ"), ("池田", "イケダ"), ("橋本", "ハシモト"),
            ("阿部", "アベ"), ("石川", "イシカワ"), ("長谷川", "ハセガワ"), ("小川", "オガワ"),
            ("岡田", "オカダ"), ("後藤", "ゴトウ"), ("近藤", "コンドウ"), ("村上", "ムラカミ"),
            ("遠藤", "エンドウ"), ("青木", "アオキ"), ("藤井", "フジイ"), ("西村", "ニシムラ"),
            ("福田", "フクダ"), ("太田", "オオタ"), ("三浦", "ミウラ"), ("藤原", "フジワラ"),
            ("岡本", "オカモト"), ("松田", "マツダ"), ("中川", "ナカガワ"), ("原田", "ハラダ"),
            ("小野", "オノ"), ("竹内", "タケウチ"), ("金子", "カネコ"), ("和田", "ワダ")]
GIVEN = [("太郎", "タロウ"), ("花子", "ハナコ"), ("一郎", "イチロウ"), ("次郎", "ジロウ"),
         ("健一", "ケンイチ"), ("美咲", "ミサキ"), ("正男", "マサオ"), ("浩二", "コウジ"),
         ("直樹", "ナオキ"), ("由美子", "ユミコ"), ("誠", "マコト"), ("陽子", "ヨウコ"),
         ("大輔", "ダイスケ"), ("智子", "トモコ"), ("拓也", "タクヤ"), ("恵子", "ケイコ"),
         ("翔太", "ショウタ"), ("真由美", "マユミ"), ("和夫", "カズオ"), ("幸子", "サチコ"),
         ("修", "オサム"), ("久美子", "クミコ"), ("隆", "タカシ"), ("裕子", "ユウコ"),
         ("勇気", "ユウキ"), ("さくら", "サクラ"), ("悠斗", "ユウト"), ("結衣", "ユイ"),
         ("俊介", "シュンスケ"), ("千尋", "チヒロ"), ("剛", "ツヨシ"), ("明美", "アケミ")]
PLACES = [("東京都", "新宿区", "西新宿", "160", "0023"), ("東京都", "世田谷区", "桜丘", "156", "0054"),
          ("東京都", "練馬区", "光が丘", "179", "0072"), ("東京都", "江東区", "豊洲", "135", "0061"),
          ("神奈川県", "横浜市中区", "桜木町", "231", "0062"),
          ("神奈川県", "川崎市中原区", "小杉町", "211", "0063"),
          ("埼玉県", "さいたま市浦和区", "高砂", "330", "0063"),
          ("千葉県", "千葉市中央区", "富士見", "260", "0015"),
          ("大阪府", "大阪市北区", "梅田", "530", "0001"),
          ("大阪府", "豊中市", "新千里東町", "560", "0082"),
          ("愛知県", "名古屋市中区", "栄", "460", "0008"),
          ("福岡県", "福岡市中央区", "天神", "810", "0001"),
          ("北海道", "札幌市中央区", "北一条西", "060", "0001"),
          ("宮城県", "仙台市青葉区", "一番町", "980", "0811"),
          ("京都府", "京都市左京区", "下鴨", "606", "0861"),
          ("兵庫県", "神戸市中央区", "三宮町", "650", "0021")]
BUILDINGS = ["パークハイツ", "グランドメゾン", "サンライズコート", "みどりが丘団地", "リバーサイド",
             "ヒルズレジデンス", "コーポ桜", "ハイム青葉", "スカイタワー", "ガーデンテラス"]
KANJI_DIGITS = "一二三四五六七八九"
ISSUE_HEADS = ["あさひ", "ほしぞら", "みらい", "しらかば", "やまびこ", "さくら", "かもめ", "わかば",
               "ひかり", "つばさ", "はやぶさ", "こだま", "あおば", "いぶき", "なぎさ", "ときわ"]
STOCK_TAILS = ["精機", "電機", "食品", "化学", "製薬", "商事", "建設", "通信", "物産", "重工業",
               "ホールディングス", "電鉄", "銀行", "海運", "不動産"]
FUND_TAILS = ["日本株ファンド", "グローバル成長オープン", "バランスファンド", "インデックス２２５",
              "高配当株ファンド", "米国株式オープン", "新興国債券ファンド", "リート投信"]
FUND_QUALIFIERS = ["（毎月分配型）", "（年２回決算型）", "（為替ヘッジあり）", "（為替ヘッジなし）",
                   "（資産成長型）", "（年１回決算型）　愛称：みらいの翼"]
ISSUE_QUALIFIERS = ["（為替ヘッジあり）", "（為替ヘッジなし）", "（毎月決算型）", "愛称：未来への翼",
                    "（ＳＭＡ専用）", "（ファンドラップ専用）", "（ひばりアセット運用）", "Ｂコース",
                    "（分配重視型）", "（成長重視型）", "ｅ", "（ＮＩＳＡ成長投資枠対象）"]
BOND_TAILS = ["社債", "電力債", "地方債", "円建外債"]
NOTES = ["信用取引、返済", "特定口座へ移管", "単元未満株", "株式併合", "公開買付けに応募", "期日償還",
         "解約請求", "定時償還", "相続による受入", "贈与による受入"]
REMARKS = ["前住所は令和6年4月までの住所です。", "年の途中で口座を移管しています。",
           "配当等の一部は国外で課税されています。", "本報告書は再発行分です。",
           "源泉徴収の選択を年初に変更しています。", "譲渡損失は翌年以降へ繰り越すことができます。",
           "お問い合わせは下記の部署までお願いいたします。", "住所変更の届出を受け付けました。",
           "同一年中に複数の口座を開設しています。", "口座の名義変更を受け付けました。"]
DEPARTMENTS = ["お客様サポートセンター", "業務部　証券事務課", "口座管理部", "税務報告グループ"]

# Half-width katakana of the full-width readings (the reading columns of the report take them).
_HALF = {}
for _code in range(0xFF66, 0xFF9E):
    _h = chr(_code)
    _HALF.setdefault(unicodedata.normalize("NFKC", _h), _h)
    for _mark in "\uff9e\uff9f":
        _full = unicodedata.normalize("NFKC", _h + _mark)
        if len(_full) == 1:
            _HALF[_full] = _h + _mark
_HALF["\u3000"] = " "
_HALF["ー"] = "\uff70"


def hankaku(text):
    return "".join(_HALF.get(c, c) for c in text)


def zen_digits(number):
    return str(number).translate(str.maketrans("0123456789", "０１２３４５６７８９"))


def sjis_len(text):
    return len(text.encode("cp932"))


# ---------------------------------------------------------------------------------------------
# Writing

def write_csv(path, layout, records):
    lines = [",".join(ms.csv_field(v) for v in layout.row(r)) + "\r\n" for r in records]
    data = "".join(lines).encode("cp932")
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def record_bytes(layout, record):
    return sjis_len(",".join(ms.csv_field(v) for v in layout.row(record)) + "\r\n")


def filler(rng, budget, max_chars, pool):
    """A text of exactly `budget` Shift-JIS bytes and at most max_chars characters, made of
    entries of pool joined by ideographic spaces (budget must not exceed 2 * max_chars)."""
    if budget > 2 * max_chars:
        raise ValueError("budget %d does not fit %d characters" % (budget, max_chars))
    out = []
    used = 0
    stream = ""
    while used < budget:
        if not stream:
            stream = rng.choice(pool) + "\u3000"
        c, stream = stream[0], stream[1:]
        size = sjis_len(c)
        left_bytes, left_chars = budget - used, max_chars - len(out)
        if left_bytes == 1:
            c, size = ".", 1
        elif size == 1 and left_bytes > 2 * (left_chars - 1):
            continue  # only double-byte characters still fit the character limit
        out.append(c)
        used += size
    if out and out[-1] == "\u3000":
        out[-1] = "。"  # a trailing blank would be trimmed (and the field quoted)
    return "".join(out)


def pad_to_cap(rng, layout, records, fields, cap):
    """Lengthens the free-text fields of the records (in the order of `fields`: key, max
    characters, pool) so that the file is exactly `cap` bytes, or as close below as they allow.
    The bytes are spread evenly; what a record cannot take goes to the others in a next round."""
    sizes = [record_bytes(layout, r) for r in records]
    deficit = cap - sum(sizes)
    if deficit < 0:
        raise SystemExit("%s: %d bytes before padding, above the cap" % (layout.form, cap - deficit))
    open_records = list(range(len(records)))
    while deficit > 0 and open_records:
        n = len(open_records)
        still_open = []
        given = 0
        for j, i in enumerate(open_records):
            share = deficit // n + (1 if j < deficit % n else 0)
            taken = pad_record(rng, records[i], fields, share)
            given += taken
            if taken == share:
                still_open.append(i)
        deficit -= given
        if given == 0:
            break
        open_records = still_open
    return cap - deficit


def pad_record(rng, r, fields, share):
    """Adds up to `share` bytes to the record's free-text fields; returns the bytes added."""
    added = 0
    for key, max_chars, pool in fields:
        if share - added <= 0:
            break
        if key.endswith("_note") and not r.get(key.replace("_note", "_issue")):
            continue  # no note without the sale it belongs to
        if key.endswith("_issue") and not r.get(key):
            continue
        current = r.get(key) or ""
        room = min(2 * max_chars - sjis_len(current), 2 * (max_chars - len(current)))
        take = min(share - added, room)
        if take <= 0:
            continue
        if pool is None:  # an address field: whole addresses
            pool = [address(rng) for _ in range(64)]
        r[key] = current + filler(rng, take, max_chars - len(current), pool)
        added += take
    return added


# ---------------------------------------------------------------------------------------------
# Specific-account reports

def address(rng, place=None, building=False):
    pref, city, town, _, _ = place or rng.choice(PLACES)
    text = "%s%s%s%s丁目%s番%s号" % (pref, city, town, rng.choice(KANJI_DIGITS),
                                   zen_digits(rng.randint(1, 30)), zen_digits(rng.randint(1, 20)))
    if building or rng.random() < 0.5:
        text += "　%s%s号" % (rng.choice(BUILDINGS), zen_digits(rng.randint(101, 1512)))
    return text


def person(rng):
    (s, sk), (g, gk) = rng.choice(SURNAMES), rng.choice(GIVEN)
    return s + "　" + g, sk + "　" + gk


def issue_name(rng, kind):
    head = rng.choice(ISSUE_HEADS)
    if kind == "1":
        return head + rng.choice(STOCK_TAILS) + ("株式会社" if rng.random() < 0.5 else "")
    if kind == "2":
        return head + rng.choice(FUND_TAILS) + rng.choice(FUND_QUALIFIERS)
    if kind == "3":
        return "第%s回%s%s" % (zen_digits(rng.randint(1, 40)), head, rng.choice(BOND_TAILS))
    return head + rng.choice(STOCK_TAILS) + "（米国預託証券）"


def date_r6(rng):
    return ("5", "6", str(rng.randint(1, 12)), str(rng.randint(1, 28)))


ISSUER = dict(ms.ISSUER)
ISSUER.update(
    issuer_address="東京都中央区日本橋兜町三丁目８番１号　ひばり証券本社ビル",
    issuer_name="ひばり証券株式会社", office_name="ひばり証券株式会社　新宿西口支店",
    office_address="東京都新宿区西新宿一丁目２６番２号　新宿ひばりビル１２階",
    contact_dept="お客様サポートセンター　税務報告グループ", preparer="業務部　証券事務課　青木",
    issuer_rep="代表取締役社長　松本　誠")


def account_holder(rng, serial):
    name, reading = person(rng)
    place = rng.choice(PLACES)
    era = rng.choice(["1", "1", "1", "4"])
    holder = dict(
        holder_name=name, holder_kana=hankaku(reading), birth_era=era,
        birth_yy=str(rng.randint(20, 63) if era == "1" else rng.randint(2, 12)),
        birth_mm=str(rng.randint(1, 12)), birth_dd=str(rng.randint(1, 28)),
        acct_custody="1", acct_margin="1" if rng.random() < 0.25 else "0",
        acct_branch="%03d" % rng.randint(101, 399), acct_number="%07d" % (1000000 + serial),
        withholding="1" if rng.random() < 0.85 else "0", zip1=place[3], zip2=place[4],
        holder_address=address(rng, place), open_era=rng.choice(["4", "5"]),
        open_mm=str(rng.randint(1, 12)), open_dd=str(rng.randint(1, 28)))
    holder["open_yy"] = str(rng.randint(10, 30) if holder["open_era"] == "4" else rng.randint(2, 5))
    holder["acct_dividend"] = "1" if holder["withholding"] == "1" and rng.random() < 0.9 else "0"
    if rng.random() < 0.3:
        holder["acct_sub"] = "%02d" % rng.randint(1, 20)
    if rng.random() < 0.4:
        holder["holder_prev_address"] = address(rng)
    if rng.random() < 0.15:
        holder.update(moved_from=rng.choice(ISSUE_HEADS) + "証券株式会社", moved_yy="6",
                      moved_mm=str(rng.randint(1, 6)), moved_dd=str(rng.randint(1, 28)))
    return holder


def holder_amounts(rng, holder, form):
    """The holder's yearly totals: listed/margin transfers, dividends, deductions."""
    proceeds = rng.randrange(200000, 80000000, 1000)
    cost = max(1000, int(proceeds * rng.uniform(0.6, 1.3)) // 1000 * 1000)
    amounts = dict(listed=(proceeds, cost))
    if holder["acct_margin"] == "1":
        mp = rng.randrange(100000, 30000000, 1000)
        amounts["margin"] = (mp, max(1000, int(mp * rng.uniform(0.8, 1.15)) // 1000 * 1000))
    if holder["acct_dividend"] == "1":
        rows = rng.sample("abcdefghij", rng.randint(1, 5))
        amounts["dividends"] = {x: rng.randrange(1000, 2000000, 100) for x in rows}
        special = {}
        if "d" in rows and rng.random() < 0.5:
            special["d"] = rng.randrange(100, 50000, 100)
        if "i" in rows and rng.random() < 0.5:
            special["i"] = rng.randrange(100, 50000, 100)
        amounts["special"] = special or None
        foreign = {}
        if "e" in rows and rng.random() < 0.5:
            foreign["e"] = rng.randrange(100, 30000, 10)
        if "j" in rows and rng.random() < 0.5:
            foreign["j"] = rng.randrange(100, 30000, 10)
        amounts["foreign"] = foreign or None
        if form == "TEG204":
            deductions = {}
            for x in rows:
                if x in ms.DEDUCTION_ROWS_LISTED + ms.DEDUCTION_ROWS_OTHER and rng.random() < 0.6:
                    a = amounts["dividends"][x]
                    d = rng.randrange(0, max(1, ms.tax(a) // 3) + 1)
                    deductions[x] = (d, d * rng.randint(40, 100) // 100)
            amounts["deductions"] = deductions or None
    return amounts


def account_details(rng, holder, form, n_div, n_sale):
    parts = []
    if holder["acct_dividend"] == "1":
        for n in range(1, n_div + 1):
            kind = rng.choice("12234")
            amount = rng.randrange(1000, 500000, 10)
            deduction = None
            if form == "TEG204" and kind == "2" and rng.random() < 0.5:
                d = rng.randrange(0, ms.tax(amount) // 4 + 1)
                deduction = (d, d * 2 // 3)
            parts.append(ms.dividend_line(
                n, kind, issue_name(rng, kind), rng.randrange(100, 100000, 100), amount, date_r6(rng),
                special=rng.randrange(100, 5000, 10) if kind == "2" and rng.random() < 0.2 else None,
                foreign=rng.randrange(10, 5000, 10) if kind == "4" else None, deduction=deduction))
    for n in range(1, n_sale + 1):
        kind = rng.choice("11122")
        proceeds = rng.randrange(50000, 20000000, 100)
        cost = max(100, int(proceeds * rng.uniform(0.6, 1.3)) // 100 * 100)
        account = "2" if holder["acct_margin"] == "1" and rng.random() < 0.3 else "1"
        parts.append(ms.sale_line(n, rng.choice("1112"), kind, issue_name(rng, kind),
                                  rng.randrange(100, 50000, 100), proceeds, cost, date_r6(rng),
                                  account, note=rng.choice(NOTES) if rng.random() < 0.5 else None))
    return parts


def account_records(rng, form, count, per_holder=(1, 3), one_holder=False, details=(3, 4)):
    """count records; holders have per_holder records (or one holder has all of them)."""
    records = []
    serial = 0
    while len(records) < count:
        holder = account_holder(rng, serial)
        serial += 1
        amounts = holder_amounts(rng, holder, form)
        k = count if one_holder else min(rng.randint(*per_holder), count - len(records))
        ids = {}
        if form == "TEG204":
            ids = dict(ms.ISSUER_204, customer_no="C%08d" % (10000000 + serial))
        creator = dict(contact_dept=rng.choice(DEPARTMENTS))
        remark = rng.choice(REMARKS) if rng.random() < 0.6 else None
        for _ in range(k):
            n_div = rng.randint(max(1, details[0] - 1), details[0])
            n_sale = rng.randint(max(1, details[1] - 2), details[1])
            detail = account_details(rng, holder, form, n_div, n_sale)
            r = ms.account_record(form, holder, **amounts, **ms.lines(*detail))
            r.update(ISSUER)
            r.update(ids)
            r.update(creator)
            if remark:
                r["remarks"] = remark
            records.append(r)
    return records


ACCOUNT_PADDING = ([("remarks", 100, REMARKS)]
                   + [("div%d_issue" % n, 50, ISSUE_QUALIFIERS) for n in (1, 2, 3)]
                   + [("sale%d_issue" % n, 50, ISSUE_QUALIFIERS) for n in (1, 2, 3, 4)]
                   + [("sale%d_note" % n, 30, NOTES) for n in (1, 2, 3, 4)]
                   + [("holder_prev_address", 100, None)])


def spread_over_holders(rng, records):
    """The same records, with the holder columns of each run of 1 to 3 records changed so that
    the run is a holder of its own."""
    spread = []
    i = 0
    serial = 500000
    while i < len(records):
        k = rng.randint(1, 3)
        name, reading = person(rng)
        for r in records[i:i + k]:
            r = dict(r)
            r.update(holder_name=name, holder_kana=hankaku(reading),
                     acct_number="%07d" % (1000000 + serial))
            spread.append(r)
        serial += 1
        i += k
    return spread


# ---------------------------------------------------------------------------------------------
# Balance certificates

LENDER = dict(ms.LENDER)
LENDER.update(
    lender_name="かもめ銀行株式会社",
    lender_address="神奈川県横浜市西区みなとみらい三丁目１番１号　かもめ銀行本店ビル　個人融資部　住宅ローン事務センター",
    office_name="かもめ銀行株式会社　世田谷支店　住宅ローンプラザ　ローン相談窓口",
    office_address="東京都世田谷区太子堂四丁目１番１号　キャロットタワー８階　かもめ銀行世田谷支店内",
    lender_tel="045-222-3333", office_tel="03-3412-5678")
LOAN_REMARKS = ["増改築工事（耐震改修）に係る借入金", "借換えによる新たな住宅借入金等",
                "居住用部分の割合は１００％です。", "当初金額は借換え前の借入金の残高を上限とします。",
                "連帯債務による借入れのため、持分に応じて控除額を計算してください。",
                "本証明書は年末調整又は確定申告の際に必要となります。",
                "繰上返済により償還期間が短縮されています。", "住宅の取得に係る借入金です。"]


def loan_record(rng, debtor, number):
    use = rng.choice("133345")
    y = rng.randint(2, 5)  # 令和 year of the loan
    mm = rng.randint(1, 12)
    loan_date = ("5", str(y), str(mm), str(rng.randint(1, 28)))
    start = ("5", str(y if mm < 12 else y + 1), str(mm % 12 + 1))
    years = rng.choice([10, 15, 20, 25, 30, 35])
    end = ("5", str(int(start[1]) + years), start[2])
    initial = rng.randrange(3000000, 60000000, 10000)
    balance = initial * rng.randint(40, 98) // 100 // 1000 * 1000
    extra = {}
    if use in "13":
        extra.update(house=rng.randrange(15000000, 50000000, 10000), price_kind="3" if use == "3" else "1")
        if use == "3":
            extra["land"] = rng.randrange(5000000, 40000000, 10000)
        extra.update(special=rng.choice("23"), residence="%02d" % y)
    joint = ()
    if rng.random() < 0.2:
        joint = tuple(person(rng)[0] for _ in range(rng.randint(1, 2)))
    death = prepaid = deferment = None
    if rng.random() < 0.1:
        death, deferment = "1", str(rng.randint(1, 10))
    if rng.random() < 0.05:
        prepaid = rng.randrange(500000, 3000000, 10000)
    return ms.loan(debtor, "%012d" % number, use, loan_date, start, end, balance, initial,
                   repayment=rng.choice("11123"), joint=joint, death=death, deferment=deferment,
                   prepaid=prepaid, remarks=rng.choice(LOAN_REMARKS), **extra)


def balance_records(rng, count):
    records = []
    serial = 0
    while len(records) < count:
        name, reading = person(rng)
        place = rng.choice(PLACES)
        debtor = dict(group_code="G%07d" % serial, debtor_address=address(rng, place, building=True),
                      debtor_name=name, debtor_kana=reading,
                      debtor_zip="%s-%s" % (place[3], place[4]), debtor_number="K%08d" % serial)
        for _ in range(min(rng.randint(1, 3), count - len(records))):
            r = loan_record(rng, debtor, 100000000 + len(records))
            r.update(LENDER)
            records.append(r)
        serial += 1
    return records


BALANCE_PADDING = [("remarks", 500, LOAN_REMARKS)]


# ---------------------------------------------------------------------------------------------
# Every cell broken

CHARSET_BREAKERS = {"numeral": "１２", "nonNegativeInteger": "１２", "integer": "１２",
                    "alphaNumeric": "C-1", "hanKana": "ﾔﾏﾀﾞ ﾀﾛｳ山", "phoneNumber": "03-X",
                    "latinString": "ａ"}


def breakers(column):
    """Texts that break one unconditional rule of the column while passing the rules before it,
    latest rule first (a later rule means more checks run before the cell fails)."""
    rules = [r for r in column.rules if not r.outers]
    numeric = any(r.keyword == "charSet" and r.value in ("numeral", "nonNegativeInteger", "integer")
                  for r in rules)
    found = []
    for rule in rules:
        k = rule.keyword
        if k == "charSet":
            found.append(CHARSET_BREAKERS[rule.value])
        elif k == "tvnString":
            found.append("東京都新宿区" + "\uff71")  # a half-width katakana at the end
        elif k == "length":
            n = int(rule.maximum or rule.value) + 1
            found.append(("1234567890" * (n // 10 + 1))[:n] if numeric else "あ" * n)
        elif k == "contain":
            found.append("9" if "9" not in rule.value.split() else "0")
        elif k == "range":
            lo, hi = int(rule.minimum), int(rule.maximum)
            found.append(str(lo - 1) if lo > 0 else str(hi + 1))
        elif k == "format" and rule.value == "checkDigits":
            found.append(ms.wrong_check_digit(ms.corporate_number("010001034567")))
        elif k == "exist":
            found.append("")
    return list(reversed(found))


def worst_records(count, cap):
    """count TEG204 records in which every cell but column 1 breaks a rule, each cell as late in
    its rule list as the size cap allows."""
    columns, _ = generate.read_columns("TEG204")
    options = [breakers(c) for c in columns]
    if any(not o for o in options[1:]):
        raise SystemExit("a TEG204 column has no rule that a text can break")
    choice = [0] * len(columns)
    budget = cap // count - 2  # CR LF

    def row():
        values = [o[i] for o, i in zip(options, choice)]
        values[0] = "385"
        return values

    # Give up late rules, largest texts first, until a record fits its share of the cap.
    while sjis_len(",".join(ms.csv_field(v) for v in row())) > budget:
        candidates = [(sjis_len(options[j][choice[j]]), j) for j in range(1, len(columns))
                      if choice[j] + 1 < len(options[j])]
        if not candidates:
            raise SystemExit("the broken record does not fit the size cap")
        _, j = max(candidates)
        choice[j] += 1
    return [row() for _ in range(count)]


def write_rows(path, rows):
    data = "".join(",".join(ms.csv_field(v) for v in r) + "\r\n" for r in rows).encode("cp932")
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


# ---------------------------------------------------------------------------------------------

def unbounded_definitions(out):
    folder = os.path.join(out, "definitions-unbounded")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(DEFINITIONS):
        if not name.endswith(".xml"):
            continue
        with open(os.path.join(DEFINITIONS, name), encoding="utf-8") as f:
            text = f.read()
        if name.startswith("TEG204_"):
            text, n = re.subn(r'maxOccurs="\d+"', 'maxOccurs="-1"', text, count=1)
            if n != 1:
                raise SystemExit("no maxOccurs in " + name)
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(HERE, "inputs"))
    parser.add_argument("--records", type=int, default=10000)
    parser.add_argument("--force", action="store_true", help="rewrite existing files")
    args = parser.parse_args()
    out = args.out
    os.makedirs(out, exist_ok=True)
    n = args.records
    cap = SIZE_CAP * n // 10000
    manifest_path = os.path.join(out, "inputs.json")
    if not args.force and os.path.exists(manifest_path):
        print("inputs exist in", out, "(--force rewrites them)")
        return 0

    entries = []

    def done(name, form, kind, size, definitions=DEFINITIONS, records=n):
        entries.append(dict(file=name, form=form, kind=kind, records=records, bytes=size,
                            definitions=os.path.relpath(definitions, out)))
        print("wrote %-26s %10d bytes" % (name, size))

    for form, seed in (("TEG203", 203), ("TEG204", 204)):
        rng = random.Random(seed)
        layout = ms.Layout(form)
        records = account_records(rng, form, n)
        pad_to_cap(rng, layout, records, ACCOUNT_PADDING, cap)
        name = form + "_valid.csv"
        done(name, form, "specific-account", write_csv(os.path.join(out, name), layout, records))

    rng = random.Random(900)
    layout = ms.Layout("TEG900")
    records = balance_records(rng, n)
    pad_to_cap(rng, layout, records, BALANCE_PADDING, cap)
    done("TEG900_valid.csv", "TEG900", "certificate-of-balance",
         write_csv(os.path.join(out, "TEG900_valid.csv"), layout, records))

    done("TEG204_worst.csv", "TEG204", "specific-account",
         write_rows(os.path.join(out, "TEG204_worst.csv"), worst_records(n, cap)))

    unbounded = unbounded_definitions(out)
    rng = random.Random(2041)
    layout = ms.Layout("TEG204")
    one = account_records(rng, "TEG204", n, one_holder=True, details=(1, 2))
    done("TEG204_one_holder.csv", "TEG204", "specific-account",
         write_csv(os.path.join(out, "TEG204_one_holder.csv"), layout, one), unbounded)
    many = spread_over_holders(rng, one)
    done("TEG204_many_holders.csv", "TEG204", "specific-account",
         write_csv(os.path.join(out, "TEG204_many_holders.csv"), layout, many), unbounded)

    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
