-- The dialect's date functions on the server, installed after PgDialect.sql's in the same text (its header says
-- what each differs from orafce in).

-- dates, to the second
-- the server's clock, or the one the client's session set (torva.sysdate)
CREATE OR REPLACE FUNCTION ora_sysdate() RETURNS timestamp LANGUAGE sql STABLE AS
$$ SELECT coalesce(nullif(current_setting('torva.sysdate', true), '')::timestamp(0), localtimestamp(0)) $$;
CREATE OR REPLACE FUNCTION ora_user() RETURNS text LANGUAGE sql STABLE AS
$$ SELECT nullif(current_setting('torva.user', true), '') $$;
-- at most n digits of s from position j, as a number; ORA-01858 when there is none
CREATE OR REPLACE FUNCTION ora_date_digits(s text, j int, n int) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    d text := substring(substr(s, j, n) FROM '^[0-9]+');
BEGIN
    IF d IS NULL THEN
        RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected';
    END IF;
    RETURN d;
END $$;

-- the date of these fields, or Oracle's error for the first field out of its range
CREATE OR REPLACE FUNCTION ora_date_of(y int, mo int, d int, h int, mi int, sec int) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF y < 1 THEN RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0'; END IF;
    IF mo < 1 OR mo > 12 THEN RAISE EXCEPTION 'ORA-01843: not a valid month'; END IF;
    IF d < 1 OR d > 31 THEN RAISE EXCEPTION 'ORA-01847: day of month must be between 1 and last day of month'; END IF;
    IF d > extract(day FROM make_date(y, mo, 1) + interval '1 month' - interval '1 day') THEN
        RAISE EXCEPTION 'ORA-01839: date not valid for month specified';
    END IF;
    IF h > 23 THEN RAISE EXCEPTION 'ORA-01850: hour must be between 0 and 23'; END IF;
    IF mi > 59 THEN RAISE EXCEPTION 'ORA-01851: minutes must be between 0 and 59'; END IF;
    IF sec > 59 THEN RAISE EXCEPTION 'ORA-01852: seconds must be between 0 and 59'; END IF;
    RETURN make_timestamp(y, mo, d, h, mi, sec);
END $$;
-- TO_DATE with a mask. Punctuation in the mask matches any punctuation (or none) in the text; text that ends once
-- the day, the month and the year are read leaves the rest at its defaults (the time at 00:00).
CREATE OR REPLACE FUNCTION ora_to_date(s text, mask text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    months constant text[] := ARRAY['JAN','FEV','MAR','ABR','MAI','JUN','JUL','AGO','SET','OUT','NOV','DEZ'];
    i int := 1;
    j int := 1;
    ns int;
    y int := 1; mo int := 1; d int := 1; h int := 0; mi int := 0; sec int := 0;
    have_y boolean := false; have_mo boolean := false; have_d boolean := false;
    have_h boolean := false; have_mi boolean := false; have_s boolean := false; have_m boolean := false;
    pm boolean := false; ampm boolean := false;
    now_y int;
    u text;
    t text;
    e int;
    k int;
BEGIN
    IF s IS NULL OR s = '' OR mask IS NULL OR mask = '' THEN RETURN NULL; END IF;
    IF octet_length(mask) > 4000 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized'; END IF;
    -- the mask every statement of the system uses, read at once
    IF mask = 'DD/MM/YYYY' AND s ~ '^[0-9]{2}/[0-9]{2}/[0-9]{4}$' THEN
        d := substr(s, 1, 2)::int; mo := substr(s, 4, 2)::int; y := substr(s, 7, 4)::int;
        IF y >= 1 AND mo BETWEEN 1 AND 12 AND d BETWEEN 1 AND 28 THEN RETURN make_timestamp(y, mo, d, 0, 0, 0); END IF;
    END IF;
    ns := length(s);
    WHILE i <= length(mask) LOOP
        EXIT WHEN j > ns AND have_y AND have_mo AND have_d;
        u := upper(substr(mask, i, 5));
        IF u LIKE 'FM%' THEN
            i := i + 2;
        ELSIF u LIKE 'YYYY%' THEN
            IF have_y THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 4); j := j + length(t); y := t::int; have_y := true; i := i + 4;
        ELSIF u LIKE 'YY%' OR u LIKE 'RR%' THEN
            -- YY: the current century; RR (and RRRR given two digits): the nearest one
            IF have_y THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 4); j := j + length(t); y := t::int; have_y := true;
            IF length(t) <= 2 THEN
                now_y := extract(year FROM ora_sysdate())::int;
                y := y + now_y / 100 * 100;
                IF u LIKE 'RR%' AND now_y % 100 < 50 AND y % 100 >= 50 THEN y := y - 100; END IF;
                IF u LIKE 'RR%' AND now_y % 100 >= 50 AND y % 100 < 50 THEN y := y + 100; END IF;
            END IF;
            i := i + CASE WHEN u LIKE 'RRRR%' THEN 4 ELSE 2 END;
        ELSIF u LIKE 'MON%' THEN
            IF have_mo THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            k := array_position(months, upper(substr(s, j, 3)));
            IF k IS NULL OR octet_length(substr(s, j, 3)) <> 3 THEN RAISE EXCEPTION 'ORA-01843: not a valid month'; END IF;
            mo := k; j := j + 3; have_mo := true;
            i := i + CASE WHEN u LIKE 'MONTH%' THEN 5 ELSE 3 END;
        ELSIF u LIKE 'MM%' THEN
            IF have_mo THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 2); j := j + length(t); mo := t::int; have_mo := true; i := i + 2;
        ELSIF u LIKE 'MI%' THEN
            IF have_mi THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 2); j := j + length(t); mi := t::int; have_mi := true; i := i + 2;
        ELSIF u LIKE 'DD%' THEN
            IF have_d THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 2); j := j + length(t); d := t::int; have_d := true; i := i + 2;
        ELSIF u LIKE 'HH24%' THEN
            IF have_h THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 2); j := j + length(t); h := t::int; have_h := true; i := i + 4;
        ELSIF u LIKE 'HH%' THEN
            IF have_h THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 2); j := j + length(t); h := t::int; ampm := true; have_h := true;
            i := i + CASE WHEN u LIKE 'HH12%' THEN 4 ELSE 2 END;
        ELSIF u LIKE 'SS%' THEN
            IF have_s THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            t := ora_date_digits(s, j, 2); j := j + length(t); sec := t::int; have_s := true; i := i + 2;
        ELSIF u LIKE 'AM%' OR u LIKE 'PM%' THEN
            IF have_m THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            have_m := true;
            IF upper(substr(s, j, 2)) = 'PM' THEN pm := true;
            ELSIF upper(substr(s, j, 2)) <> 'AM' THEN RAISE EXCEPTION 'ORA-01855: AM/A.M. or PM/P.M. required';
            END IF;
            j := j + 2; i := i + 2;
        ELSIF u LIKE '"%' THEN
            e := strpos(substr(mask, i + 1), '"');
            IF e = 0 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized'; END IF;
            j := j + e - 1; i := i + e + 1;
        ELSIF substr(mask, i, 1) !~ '[A-Za-z0-9]' THEN
            IF j <= ns AND substr(s, j, 1) !~ '[A-Za-z0-9]' THEN j := j + 1; END IF;
            i := i + 1;
        ELSE
            RAISE EXCEPTION 'ORA-01821: date format not recognized';
        END IF;
    END LOOP;
    -- the rest of a mask the text ended before: a field in it given twice is refused all the same
    WHILE i <= length(mask) LOOP
        u := upper(substr(mask, i, 5));
        IF u LIKE '"%' THEN
            e := strpos(substr(mask, i + 1), '"');
            i := i + CASE WHEN e = 0 THEN length(mask) ELSE e + 1 END;
            CONTINUE;
        END IF;
        k := CASE WHEN u LIKE 'YYYY%' OR u LIKE 'RRRR%' THEN 4 WHEN u LIKE 'YY%' OR u LIKE 'RR%' OR u LIKE 'MM%'
                       OR u LIKE 'MI%' OR u LIKE 'DD%' OR u LIKE 'SS%' OR u LIKE 'AM%' OR u LIKE 'PM%' THEN 2
                  WHEN u LIKE 'HH24%' OR u LIKE 'HH12%' THEN 4 WHEN u LIKE 'HH%' THEN 2
                  WHEN u LIKE 'MONTH%' THEN 5 WHEN u LIKE 'MON%' THEN 3 ELSE 1 END;
        IF (left(u, 1) IN ('Y', 'R') AND k > 1 AND have_y) OR (left(u, 2) IN ('MM', 'MO') AND have_mo)
           OR (left(u, 2) = 'MI' AND have_mi) OR (left(u, 2) = 'DD' AND have_d) OR (left(u, 2) = 'HH' AND have_h)
           OR (left(u, 2) = 'SS' AND have_s) OR (left(u, 2) IN ('AM', 'PM') AND have_m) THEN
            RAISE EXCEPTION 'ORA-01810: format code appears twice';
        END IF;
        have_y := have_y OR (left(u, 1) IN ('Y', 'R') AND k > 1);
        have_mo := have_mo OR left(u, 2) IN ('MM', 'MO');
        have_mi := have_mi OR left(u, 2) = 'MI';
        have_d := have_d OR left(u, 2) = 'DD';
        have_h := have_h OR left(u, 2) = 'HH';
        have_s := have_s OR left(u, 2) = 'SS';
        have_m := have_m OR left(u, 2) IN ('AM', 'PM');
        i := i + k;
    END LOOP;
    WHILE j <= ns AND substr(s, j, 1) = ' ' LOOP j := j + 1; END LOOP;
    IF j <= ns THEN
        RAISE EXCEPTION 'ORA-01830: date format picture ends before converting entire input string';
    END IF;
    -- a mask without the year or the month takes the current one (and day 1 without the day)
    IF NOT have_y THEN y := extract(year FROM ora_sysdate()); END IF;
    IF NOT have_mo THEN mo := extract(month FROM ora_sysdate()); END IF;
    IF ampm THEN
        IF h < 1 OR h > 12 THEN RAISE EXCEPTION 'ORA-01849: hour must be between 1 and 12'; END IF;
        h := h % 12 + CASE WHEN pm THEN 12 ELSE 0 END;
    END IF;
    RETURN ora_date_of(y, mo, d, h, mi, sec);
END $$;

-- a text that the session's date format does not read: Oracle's error where its reading stops (a letter where the
-- day's digits go, or a text of another shape)
CREATE OR REPLACE FUNCTION ora_not_a_date(s text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF ltrim(s, ' ') !~ '^[0-9]' THEN
        RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected';
    END IF;
    RAISE EXCEPTION 'ORA-01861: literal does not match format string';
END $$;
-- a text in the session's date format, DD/MM/YYYY [HH24:MI[:SS]], read as Oracle converts a text to a date: any
-- one punctuation character where the format has one, the leading zeros optional
CREATE OR REPLACE FUNCTION ora_session_date(s text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    m text[];
    y int; mo int; d int; h int; mi int; sec int;
BEGIN
    IF s IS NULL OR s = '' THEN RETURN NULL; END IF;
    m := regexp_match(btrim(s, ' '), '^([0-9]{1,2})[ -/:-@[-`{-~]([0-9]{1,2})[ -/:-@[-`{-~]([0-9]{1,4})'
                                     '(?: +([0-9]{1,2})[ -/:-@[-`{-~]([0-9]{1,2})(?:[ -/:-@[-`{-~]([0-9]{1,2}))?)?$');
    IF m IS NULL THEN RETURN ora_not_a_date(s); END IF;
    d := m[1]::int; mo := m[2]::int; y := m[3]::int;
    h := coalesce(m[4]::int, 0); mi := coalesce(m[5]::int, 0); sec := coalesce(m[6]::int, 0);
    RETURN ora_date_of(y, mo, d, h, mi, sec);
END $$;
-- TO_DATE without a mask: an ISO text (a date the statement made a text), or a text in the session's format
CREATE OR REPLACE FUNCTION ora_to_date(s text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR s = '' THEN RETURN NULL; END IF;
    IF s ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?$' THEN RETURN s::timestamp(0); END IF;
    RETURN ora_session_date(s);
END $$;
CREATE OR REPLACE FUNCTION ora_to_date(s timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT s $$;
-- a date under a mask: its text, where the mask reads it, else its text in the session's format, as on the file
CREATE OR REPLACE FUNCTION ora_to_date(s timestamp, mask text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR mask IS NULL OR mask = '' THEN RETURN NULL; END IF;
    IF upper(mask) = 'DD/MM/YYYY' THEN RETURN date_trunc('day', s); END IF;
    BEGIN
        RETURN ora_to_date(to_char(s, 'YYYY-MM-DD HH24:MI:SS'), mask);
    EXCEPTION WHEN others THEN
        RETURN ora_to_date(to_char(s, 'DD/MM/YYYY'), mask);
    END;
END $$;
CREATE OR REPLACE FUNCTION ora_to_date(s numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_to_date(ora_text(s)) $$;
CREATE OR REPLACE FUNCTION ora_to_date(s numeric, mask text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_to_date(ora_text(s), mask) $$;
CREATE OR REPLACE FUNCTION ora_as_date(s text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN s IS NULL OR s = '' THEN NULL
            WHEN s ~ '^\d{4}-\d{2}-\d{2}' THEN s::timestamp(0)
            ELSE ora_to_date(s) END $$;
CREATE OR REPLACE FUNCTION ora_as_date(s timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT s $$;
-- a text (a literal or a bind) compared with a column of a type the translator cannot tell: converted to the
-- column's type, a date in the session's format and a number in the session's (inlined, so that an index on the
-- column still serves)
CREATE OR REPLACE FUNCTION ora_text_as(c timestamp, s text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_session_date(s) $$;
CREATE OR REPLACE FUNCTION ora_text_as(c text, s text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT s $$;
CREATE OR REPLACE FUNCTION ora_text_as(c numeric, s text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(s) $$;
CREATE OR REPLACE FUNCTION ora_as_date(s numeric) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL THEN RETURN NULL; END IF;
    RAISE EXCEPTION 'ORA-01861: literal does not match format string';
END $$;
-- TO_CHAR of a date with a mask: numeric elements and punctuation through the server's to_char, which writes them
-- as Oracle does; names of months and days in the session's language (Portuguese), FM, AM/PM, quoted text here
CREATE OR REPLACE FUNCTION ora_format_date(v timestamp, mask text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    months constant text[] := ARRAY['JANEIRO','FEVEREIRO','MARÇO','ABRIL','MAIO','JUNHO','JULHO','AGOSTO',
                                    'SETEMBRO','OUTUBRO','NOVEMBRO','DEZEMBRO'];
    days constant text[] := ARRAY['DOMINGO','SEGUNDA-FEIRA','TERÇA-FEIRA','QUARTA-FEIRA','QUINTA-FEIRA',
                                  'SEXTA-FEIRA','SÁBADO'];
    r text := '';
    i int := 1;
    fm boolean := false;
    u text;
    w text;
    part text;
    e int;
    n int;
    width int;
BEGIN
    IF v IS NULL OR mask IS NULL OR mask = '' THEN RETURN NULL; END IF;
    IF octet_length(mask) > 4000 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized'; END IF;
    WHILE i <= length(mask) LOOP
        u := upper(substr(mask, i, 5));
        w := NULL; n := NULL;
        IF u LIKE '"%' THEN
            e := strpos(substr(mask, i + 1), '"');
            IF e = 0 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized'; END IF;
            r := r || substr(mask, i + 1, e - 1); i := i + e + 1;
        ELSIF u LIKE 'FM%' THEN
            fm := NOT fm; i := i + 2;
        ELSIF u LIKE 'YYYY%' OR u LIKE 'RRRR%' THEN
            n := extract(year FROM v); width := 4; i := i + 4;
        ELSIF u LIKE 'YY%' OR u LIKE 'RR%' THEN
            n := extract(year FROM v)::int % 100; width := 2; i := i + 2;
        ELSIF u LIKE 'MONTH%' THEN
            w := months[extract(month FROM v)::int]; part := substr(mask, i, 5); i := i + 5;
        ELSIF u LIKE 'MON%' THEN
            w := left(months[extract(month FROM v)::int], 3); part := substr(mask, i, 3); i := i + 3;
        ELSIF u LIKE 'MM%' THEN
            n := extract(month FROM v); width := 2; i := i + 2;
        ELSIF u LIKE 'MI%' THEN
            n := extract(minute FROM v); width := 2; i := i + 2;
        ELSIF u LIKE 'DDD%' THEN
            n := extract(doy FROM v); width := 3; i := i + 3;
        ELSIF u LIKE 'DAY%' THEN
            w := days[extract(dow FROM v)::int + 1]; part := substr(mask, i, 3); i := i + 3;
        ELSIF u LIKE 'DY%' THEN
            w := left(days[extract(dow FROM v)::int + 1], 3); part := substr(mask, i, 2); i := i + 2;
        ELSIF u LIKE 'DD%' THEN
            n := extract(day FROM v); width := 2; i := i + 2;
        ELSIF u LIKE 'D%' THEN
            n := extract(dow FROM v) + 1; width := 1; i := i + 1;
        ELSIF u LIKE 'HH24%' THEN
            n := extract(hour FROM v); width := 2; i := i + 4;
        ELSIF u LIKE 'HH%' THEN
            n := (extract(hour FROM v)::int + 11) % 12 + 1; width := 2;
            i := i + CASE WHEN u LIKE 'HH12%' THEN 4 ELSE 2 END;
        ELSIF u LIKE 'SS%' THEN
            n := extract(second FROM v); width := 2; i := i + 2;
        ELSIF u LIKE 'AM%' OR u LIKE 'PM%' THEN
            r := r || CASE WHEN extract(hour FROM v) < 12 THEN 'AM' ELSE 'PM' END; i := i + 2;
        ELSIF strpos('/-:.,; ', substr(mask, i, 1)) > 0 THEN
            r := r || substr(mask, i, 1); i := i + 1;
        ELSE
            RAISE EXCEPTION 'ORA-01821: date format not recognized';
        END IF;
        IF n IS NOT NULL THEN
            r := r || CASE WHEN fm THEN n::text ELSE lpad(n::text, width, '0') END;
        ELSIF w IS NOT NULL THEN
            -- "MON" upper case, "Mon" capitalised, "mon" lower case
            IF length(part) >= 2 AND substr(part, 2, 1) ~ '[a-z]' THEN
                w := CASE WHEN substr(part, 1, 1) ~ '[A-Z]'
                          THEN left(w, 1) || lower(substr(w, 2) COLLATE %UCOLL%)
                          ELSE lower(w COLLATE %UCOLL%) END;
            END IF;
            r := r || w;
        END IF;
    END LOOP;
    IF octet_length(r) > 4000 THEN RETURN ora_text_too_long(); END IF;
    RETURN nullif(r, '');
END $$;
CREATE OR REPLACE FUNCTION ora_to_char(v timestamp, mask text) RETURNS text LANGUAGE sql STABLE AS $$
SELECT CASE WHEN mask ~ '^(YYYY|YY|MM|DD|HH24|MI|SS|[-/:.,; ])+$' THEN nullif(to_char(v, mask), '')
            ELSE ora_format_date(v, mask) END $$;
CREATE OR REPLACE FUNCTION ora_to_char(v timestamp) RETURNS text LANGUAGE sql STABLE AS
$$ SELECT to_char(v, 'DD/MM/YYYY') $$;
CREATE OR REPLACE FUNCTION ora_to_char(v numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT ora_text(v) $$;
-- a mask of digits only, for a value it holds, through the server's to_char, which writes it the same (and inline)
CREATE OR REPLACE FUNCTION ora_to_char(v numeric, mask text) RETURNS text LANGUAGE sql STABLE AS $$
SELECT CASE WHEN mask ~ '^[09]+$' AND round(abs(v)) < power(10::numeric, length(mask)) THEN to_char(v, mask)
            ELSE ora_format_number(v, mask) END $$;
CREATE OR REPLACE FUNCTION ora_to_char(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(v, '') $$;
-- a text under a mask: its number (a date's mask takes no text)
CREATE OR REPLACE FUNCTION ora_to_char(v text, mask text) RETURNS text LANGUAGE sql STABLE AS
$$ SELECT ora_to_char(ora_num(v), mask) $$;
CREATE OR REPLACE FUNCTION ora_date_add(d timestamp, n numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('second', d + round(n * 86400) * interval '1 second') $$;
CREATE OR REPLACE FUNCTION ora_date_diff(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT extract(epoch FROM (a - b)) / 86400 $$;
CREATE OR REPLACE FUNCTION ora_add(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION ora_add(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_add(a, b) $$;
CREATE OR REPLACE FUNCTION ora_add(a numeric, b timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_add(b, a) $$;
CREATE OR REPLACE FUNCTION ora_add(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) + b $$;
CREATE OR REPLACE FUNCTION ora_sub(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION ora_sub(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_add(a, -b) $$;
CREATE OR REPLACE FUNCTION ora_sub(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_date_diff(a, b) $$;
CREATE OR REPLACE FUNCTION ora_sub(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) - b $$;
CREATE OR REPLACE FUNCTION ora_add_months(d timestamp, n numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN d = date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d))
            THEN date_trunc('month', d + trunc(n)::int * interval '1 month') + interval '1 month' - interval '1 day'
                 + (d - date_trunc('day', d))
            ELSE d + trunc(n)::int * interval '1 month' END $$;
CREATE OR REPLACE FUNCTION ora_last_day(d timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d)) $$;
